/*
 * Sets up the picture folder from the options and hands out the streams that pictures are written
 * to. open comes first, since the other methods rely on the folder and the summary stream it sets.
 * Tree pictures share one stream, so each one handed out must be ended with treePictureDone before
 * the next is asked for.
 */
#include "driver/SvgFolder.h"

#include <filesystem>
#include <regex>
#include <system_error>

#include "base/Fatal.h"
#include "driver/Argument.h"

namespace {

/// A file name the folder's pictures use.
bool pictureName(const std::string& name) {
  static const std::regex pattern("summary\\.svg|tree-[0-9]+\\.svg");
  return std::regex_match(name, pattern);
}

}  // namespace

void SvgFolder::open(const std::vector<std::string>& otherFiles) {
  namespace fs = std::filesystem;
  auto lookUp = [](const char* key) -> Argument* {
    auto found = Argument::args.find(key);
    if (found == Argument::args.end()) return nullptr;
    found->second.used = true;
    return &found->second;
  };
  Argument* svg = lookUp("--svg");
  // Looked up before the test of --svg, so that --svg-all alone is reported.
  all = lookUp("--svg-all") != nullptr;
  if (svg == nullptr) {
    if (all) fail("option --svg-all needs --svg");
    return;
  }
  const std::string& path = svg->value;
  if (path.empty()) fail("option --svg needs a folder name");
  std::error_code error;
  if (fs::exists(path, error) && !fs::is_directory(path, error)) {
    fail("SVG folder " + path + " is not a folder");
  }
  if (!fs::is_directory(path, error)) {
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path, error)) fail("SVG folder " + path + " not created");
  }
  for (const std::string& other : otherFiles) {
    const fs::path p(other);
    std::error_code sameError;
    // A bare file name has no parent path and lies in the current folder. Folders are compared as
    // file system objects, so different spellings of one folder still match.
    const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (pictureName(p.filename().string()) && fs::equivalent(parent, path, sameError)) {
      fail("SVG folder " + path + " would overwrite " + other);
    }
  }
  folder = path;
  // Truncates an old summary, so it has to follow the check against the other files.
  summary.open(pathOf("summary.svg"), std::ios::out | std::ios::trunc);
  if (!summary.is_open()) fail("SVG folder " + path + " cannot be written");
}

std::string SvgFolder::pathOf(const std::string& name) const {
  return (std::filesystem::path(folder) / name).string();
}

std::ostream* SvgFolder::treePicture(int number) {
  // Refused pictures count too: with 250 trees and no --svg-all, notice reports 100 of 250.
  ++offered;
  if (!all && written >= TREE_LIMIT) return nullptr;
  treePath = pathOf("tree-" + std::to_string(number) + ".svg");
  tree.open(treePath, std::ios::out | std::ios::trunc);
  if (!tree.is_open()) fail("cannot write output file " + treePath);
  ++written;
  return &tree;
}

void SvgFolder::treePictureDone() {
  tree.close();
  // Closing flushes the buffer, so a late write error shows up only here.
  if (tree.fail()) fail("cannot write output file " + treePath);
  tree.clear();
}

void SvgFolder::check() {
  // Without --svg the summary was never opened and there is nothing to check.
  if (!summary.is_open()) return;
  summary.flush();
  if (summary.fail()) fail("cannot write output file " + pathOf("summary.svg"));
}

void SvgFolder::close() {
  if (!summary.is_open()) return;
  summary.close();
  if (summary.fail()) fail("cannot write output file " + pathOf("summary.svg"));
}

std::string SvgFolder::notice() const {
  if (offered <= written) return std::string();
  return "SVG pictures written for the first " + std::to_string(written) + " of " +
         std::to_string(offered) + " gene trees (--svg-all writes all)";
}
