// ADS 2011 substrate import of N conductor layers and N vias, each of its own
// conductor material (2N materials in the database), over a stack of 20
// dielectric layers. The time should grow linearly with N.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/ads2011/ImportSubst.h"

namespace {

namespace fs = std::filesystem;

// Writes big.subst and materials.matdb into a folder of their own; returns the
// substrate's path.
std::string WriteSubstrate(const fs::path& dir, int n) {
  fs::create_directories(dir);
  constexpr int kLayers = 20;
  std::string subst = "<!DOCTYPE Substrate>\n<SubstrateModel>\n<stack>\n";
  subst += "<material materialname=\"AIR\"/>\n<interface groundplane=\"1\"/>\n";
  for (int i = 0; i < kLayers; ++i)
    subst += "<material materialname=\"Oxide" + std::to_string(i) +
             "_big\" thick=\"2\" thickunit=\"micron\"/>\n<interface/>\n";
  subst += "<material materialname=\"AIR\"/>\n</stack>\n<layers>\n";
  for (int i = 0; i < n; ++i)
    subst += "<layer materialname=\"Metal" + std::to_string(i) +
             "_big\" thick=\"1\" thickunit=\"micron\" layer=\"" + std::to_string(i) +
             "\" index=\"" + std::to_string(1 + i % (kLayers - 1)) +
             "\" sheet=\"0\" expand=\"0\"/>\n";
  subst += "</layers>\n<vias>\n";
  for (int i = 0; i < n; ++i)
    subst += "<via materialname=\"Via" + std::to_string(i) + "_big\" layer=\"" +
             std::to_string(n + i) + "\" index1=\"" + std::to_string(1 + i % (kLayers - 1)) +
             "\" index2=\"0\"/>\n";
  subst += "</vias>\n</SubstrateModel>\n";

  std::string db = "<!DOCTYPE Materials>\n<Materials>\n<Conductors>\n";
  for (int i = 0; i < n; ++i) {
    db += "<Conductor name=\"Metal" + std::to_string(i) +
          "_big\" real=\"41000000 Siemens/m\" imag=\"0\" parmtype=\"0\"/>\n";
    db += "<Conductor name=\"Via" + std::to_string(i) +
          "_big\" real=\"20000000 Siemens/m\" imag=\"0\" parmtype=\"0\"/>\n";
  }
  db += "</Conductors>\n<Dielectrics>\n";
  for (int i = 0; i < kLayers; ++i)
    db += "<Dielectric name=\"Oxide" + std::to_string(i) +
          "_big\" er_real=\"4.1\" mur_real=\"1\" er_loss=\"0.001\"/>\n";
  db += "</Dielectrics>\n<Semiconductors/>\n</Materials>\n";

  const fs::path path = dir / "big.subst";
  std::ofstream(path, std::ios::binary) << subst;
  std::ofstream(dir / "materials.matdb", std::ios::binary) << db;
  return path.string();
}

void BM_ImportSubstrate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / ("plystack_subst_bench_" + std::to_string(n));
  const std::string path = WriteSubstrate(dir, n);
  for (auto _ : state) {
    Tmatl matl;
    TImportMemo memo;
    const std::string message = ImportSubstFile(path, matl, memo);
    if (matl.MetalCount() != n || matl.ViaCount() != n || !message.empty())
      state.SkipWithError("the substrate did not import as written");
    benchmark::DoNotOptimize(matl.MetalList.data());
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * 2 * n);
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_ImportSubstrate)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
