// The command line's check and diff commands, and the findings that convert
// prints before it writes. Cli.cpp registers the options; these functions do
// the work once a file is open.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "check/Diff.h"
#include "formats/registry/OpenFile.h"

// Opens a stack-up file, prints the reader's message to standard error, and
// gives null (after saying why) when the file cannot be read.
using TOpenStackup = std::function<std::unique_ptr<TOpenResult>(const std::string& file)>;

// plystack-cli check [--for KIND] [--json] FILE. Prints every finding as
// "FILE: severity: message" (or one JSON object). Returns 0 without errors,
// 1 with an error or an unreadable file, 2 for an unknown KIND.
int RunCheckCommand(const std::string& file, const std::string& forKind, bool json,
                    const TOpenStackup& open, std::ostream& out, std::ostream& err);

// The comparison diff runs (DiffStackups unless a caller gives another).
using TCompareStackups =
    std::function<std::vector<TObjectDiff>(const Tmatl& a, const Tmatl& b, double tolerance)>;

// plystack-cli diff [--tolerance R] [--json] A B. Prints nothing and returns
// 0 when the stack-ups are equal, lists the differences and returns 1 when
// they differ, 1 when a file cannot be read or the comparison runs out of
// memory, 2 for a bad tolerance.
int RunDiffCommand(const std::string& fileA, const std::string& fileB, double tolerance, bool json,
                   const TOpenStackup& open, std::ostream& out, std::ostream& err,
                   const TCompareStackups& compare = {});

// convert: prints the errors and warnings of writing the stack-up as kind
// (a --to name) to err as "FILE: severity: message". Returns false when
// strict is set and there is an error: the file must then not be written.
bool ReportConvertFindings(const Tmatl& matl, const std::string& kind, const std::string& file,
                           bool strict, std::ostream& err);
