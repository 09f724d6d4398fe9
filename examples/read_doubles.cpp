// read_doubles: sums the Fortran-style numbers (1.5D+02) of a file, one per
// line, and reports the lines that hold none.
//
//   read_doubles <path component>...
//
// The components are joined into the file's native name by the support
// library's standalone interpreter, so a directory and a file name may be
// given apart, blanks and all. Exit status: 0 when every line held a number,
// 2 when some did not (their warnings are printed at the end), 1 when the
// file cannot be opened.
#include <cstdio>

#include <tcl.h>

#include "misc/misc.h"

namespace {

// Reads the line as one number: true when it holds one and nothing else
// (white space aside), with the number in *value.
bool ReadNumberLine(String& line, double* value) {
  line.Trim();
  FortranDoubleResult number = ParseFortranDoubleChecked(line.Text());
  *value = number.value;
  return number.read && *number.end == '\0';
}

// Quotes the components as the words of one Tcl list, the form of a path
// that ToNativeFilename and OpenNativeFile read.
String PathList(int count, char** components) {
  char* merged = Tcl_Merge(count, components);
  String list(merged);
  Tcl_Free(merged);
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <path component>...\n", argv[0]);
    return 1;
  }
  CreateStandaloneInterp(argv[0]);
  String path = PathList(argc - 1, argv + 1);
  String name = path;
  ToNativeFilename(name);
  FILE* file = OpenNativeFile(path.Text(), "r");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot open %s\n", argv[0], name.Text());
    return 1;
  }

  std::printf("reading %s\n", name.Text());
  char text[4096];
  int lineNumber = 0, numbers = 0, bad = 0;
  double sum = 0.0;
  while (std::fgets(text, sizeof text, file) != nullptr) {
    ++lineNumber;
    String line(text);
    double value = 0.0;
    if (ReadNumberLine(line, &value)) {
      std::printf("%.17g\n", value);
      sum += value;
      ++numbers;
    } else if (line.Length() > 0) {
      ReportWarning("line %d of %s holds no number: %s", lineNumber, name.Text(), line.Text());
      ++bad;
    }
  }
  std::fclose(file);
  std::printf("sum %.17g of %d numbers, %d bad lines\n", sum, numbers, bad);

  if (bad == 0) return 0;
  String log;
  GetMessageLog(log);
  std::fprintf(stderr, "%s", log.Text());
  return 2;
}
