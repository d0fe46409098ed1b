/*
 * Opens the requested side outputs before the run and turns their write errors into a fatal exit
 * after it. open() comes first, since streams() hands out only files whose path it has filled in.
 * Those pointers refer into this object, so it must stay in place until the run ends.
 */
#include "driver/ExtraFiles.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/Fatal.h"
#include "driver/Argument.h"

namespace {

/// The same file, whether or not it exists yet: an existing one by identity (links included), a
/// new one by its absolute, normalised path.
bool sameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  // With an error code these calls report failure without throwing. equivalent() fails for a
  // missing file, so new names such as out.txt and ./out.txt are compared as normalised paths.
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  const fs::path x = fs::weakly_canonical(fs::absolute(a, error), error);
  const fs::path y = fs::weakly_canonical(fs::absolute(b, error), error);
  return !x.empty() && x == y;
}

}  // namespace

void ExtraFiles::open(const std::string& inputPath, const std::string& outputPath,
                      const std::string& mapPath) {
  std::vector<std::string> taken;
  if (!outputPath.empty()) taken.push_back(outputPath);
  for (File& file : files) {
    auto found = Argument::args.find(file.key);
    if (found == Argument::args.end()) continue;
    found->second.used = true;
    const std::string& path = found->second.value;
    if (path.empty()) fail(std::string("option ") + file.key + " needs a file name");
    // Opening the input for writing would truncate it before it is read.
    if (!inputPath.empty() && sameFile(inputPath, path)) {
      fail("output file " + path + " is the input file");
    }
    if (!mapPath.empty() && sameFile(mapPath, path))
      fail("output file " + path + " is the map file");
    for (const std::string& other : taken) {
      if (sameFile(other, path)) fail("output file " + path + " is named twice");
    }
    file.stream.open(path, std::ios::out | std::ios::trunc);
    if (!file.stream.is_open()) fail("Output file " + path + " not created");
    file.path = path;
    taken.push_back(path);
  }
  // Added only now, because the loop reports a clash with the input in its own words.
  if (!inputPath.empty()) taken.push_back(inputPath);
  svg.open(taken);
}

ExtraStreams ExtraFiles::streams() {
  auto of = [](File& f) -> std::ostream* { return f.path.empty() ? nullptr : &f.stream; };
  // The indexes follow the order of the files array: 0 is --recphyloxml, 4 is --transfers.
  return ExtraStreams{of(files[0]), of(files[1]), of(files[2]),
                      of(files[3]), of(files[4]), svg.active() ? &svg : nullptr};
}

void ExtraFiles::check() {
  svg.check();
  for (File& file : files) {
    if (file.path.empty() || !file.stream.is_open()) continue;
    file.stream.flush();
    if (file.stream.fail()) fail("cannot write output file " + file.path);
  }
}

void ExtraFiles::close() {
  svg.close();
  for (File& file : files) {
    if (file.path.empty() || !file.stream.is_open()) continue;
    // Closing can still fail on the last bytes; a later check() skips files that are closed.
    file.stream.close();
    if (file.stream.fail()) fail("cannot write output file " + file.path);
  }
}
