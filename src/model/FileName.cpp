#include "model/FileName.h"

std::size_t LastComponentStart(const std::string& fileName) {
  const auto pos = fileName.rfind('/');
  return pos == std::string::npos ? 0 : pos + 1;
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  const std::size_t start = LastComponentStart(fileName);
  const auto dot = fileName.rfind('.');
  if (dot == std::string::npos || dot < start) return fileName + extension;
  return fileName.substr(0, dot) + extension;
}

std::string ExtractFileName(const std::string& fileName) {
  return fileName.substr(LastComponentStart(fileName));
}

std::string ExtractFilePath(const std::string& fileName) {
  return fileName.substr(0, LastComponentStart(fileName));
}
