#pragma once

#include <ostream>
#include <string>

/// Writes one self-contained SVG picture: shapes and text with every style inline, no script and
/// nothing fetched from elsewhere, so it opens offline in any browser and pastes into a paper.
/// Coordinates are written with at most one decimal, so a picture is the same bytes on every run.
class SvgPicture {
 public:
  /// Text in one monospaced family: its width is then known from its length alone, which is what
  /// keeps labels from overlapping.
  static constexpr const char* FONT_FAMILY = "DejaVu Sans Mono, Menlo, Consolas, monospace";
  /// Advance width of one character, in units of the font size.
  static constexpr double GLYPH_WIDTH = 0.6;

  SvgPicture(std::ostream& stream, double width, double height, const std::string& description);
  /// Closes the document.
  void end();

  /// Width of text set in FONT_FAMILY at size `fontSize` (counted in characters, not bytes).
  static double textWidth(const std::string& text, double fontSize);
  static std::string escape(const std::string& text);
  /// A number with at most one decimal ("12", "12.5", "-3").
  static std::string number(double value);
  /// ` name="value"` with the value escaped, for the attribute lists below.
  static std::string attribute(const char* name, const std::string& value);
  static std::string attribute(const char* name, double value);

  void rect(double x, double y, double width, double height, const std::string& attributes);
  void circle(double x, double y, double r, const std::string& attributes);
  void path(const std::string& d, const std::string& attributes);
  /// A path with a tooltip (shown on hover).
  void path(const std::string& d, const std::string& attributes, const std::string& tooltip);
  /// anchor is "start", "middle" or "end".
  void text(double x, double y, double fontSize, const char* anchor, const std::string& content,
            const std::string& attributes);
  /// Any element, its geometry among the attributes, with a tooltip unless that is empty.
  void element(const char* tag, const std::string& attributes, const std::string& tooltip);
  void openGroup(const std::string& attributes);
  void closeGroup();
  /// Markup written as it is (definitions such as arrow heads and gradients).
  std::ostream& raw() { return out; }

 private:
  std::ostream& out;
};

/// Builds the d attribute of a path from absolute moves and lines.
class PathData {
 public:
  PathData& move(double x, double y);
  PathData& horizontal(double x);
  PathData& vertical(double y);
  PathData& line(double x, double y);
  PathData& quadratic(double cx, double cy, double x, double y);
  const std::string& str() const { return d; }
  bool empty() const { return d.empty(); }

 private:
  std::string d;
};
