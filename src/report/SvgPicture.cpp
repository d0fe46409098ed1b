/*
 * Streams SVG markup straight to the output as each call is made, so the order of calls is the
 * stacking order and nothing can be changed afterwards. The constructor writes the document's
 * head, drawing calls add elements, and end must come last, after every opened group is closed.
 * Numbers pass through one rounding function and text through one escaping function, while
 * attribute lists and path data are written as given and have to be built with attribute and
 * PathData.
 */
#include "report/SvgPicture.h"

#include <cmath>
#include <cstdio>

#include "report/RecPhyloXmlWriter.h"

SvgPicture::SvgPicture(std::ostream& stream, double width, double height,
                       const std::string& description)
    : out(stream) {
  // Rounding up keeps the last fraction of a unit from being cut off. The view box takes the same
  // figures, so one unit stays one pixel.
  const std::string w = number(std::ceil(width)), h = number(std::ceil(height));
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
      << "\" viewBox=\"0 0 " << w << " " << h << "\" font-family=\"" << FONT_FAMILY << "\">\n"
      << "<title>" << escape(description) << "</title>\n"
      << "<rect x=\"0\" y=\"0\" width=\"" << w << "\" height=\"" << h << "\" fill=\"#ffffff\"/>\n";
}

void SvgPicture::end() { out << "</svg>\n"; }

double SvgPicture::textWidth(const std::string& text, double fontSize) {
  std::size_t characters = 0;
  // Count the first byte of every UTF-8 sequence.
  for (char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so an arrow stored as E2 86 92
    // counts as one character. Ten characters at size 11 are 0.6 * 11 * 10 = 66 wide.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  }
  return GLYPH_WIDTH * fontSize * static_cast<double>(characters);
}

std::string SvgPicture::escape(const std::string& text) { return RecPhyloXmlWriter::escape(text); }

std::string SvgPicture::number(double value) {
  // Halves go away from zero: 12.25 becomes 12.3.
  double rounded = std::round(value * 10.0) / 10.0;
  // A value such as -0.04 rounds to negative zero, which compares equal to 0.0 and is replaced by
  // the positive one.
  if (rounded == 0.0) rounded = 0.0;  // no "-0"
  char buffer[32];
  if (rounded == std::floor(rounded)) {
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
  }
  return buffer;
}

// The leading space lets results be chained with + and put right behind a tag name.
std::string SvgPicture::attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + escape(value) + "\"";
}

// Stroke widths and data values are rounded to one decimal here too, not just coordinates.
std::string SvgPicture::attribute(const char* name, double value) {
  return std::string(" ") + name + "=\"" + number(value) + "\"";
}

void SvgPicture::rect(double x, double y, double width, double height,
                      const std::string& attributes) {
  out << "<rect x=\"" << number(x) << "\" y=\"" << number(y) << "\" width=\"" << number(width)
      << "\" height=\"" << number(height) << "\"" << attributes << "/>\n";
}

void SvgPicture::circle(double x, double y, double r, const std::string& attributes) {
  out << "<circle cx=\"" << number(x) << "\" cy=\"" << number(y) << "\" r=\"" << number(r) << "\""
      << attributes << "/>\n";
}

void SvgPicture::path(const std::string& d, const std::string& attributes) {
  out << "<path d=\"" << d << "\"" << attributes << "/>\n";
}

void SvgPicture::path(const std::string& d, const std::string& attributes,
                      const std::string& tooltip) {
  out << "<path d=\"" << d << "\"" << attributes << "><title>" << escape(tooltip)
      << "</title></path>\n";
}

void SvgPicture::text(double x, double y, double fontSize, const char* anchor,
                      const std::string& content, const std::string& attributes) {
  out << "<text x=\"" << number(x) << "\" y=\"" << number(y) << "\" font-size=\""
      << number(fontSize) << "\" text-anchor=\"" << anchor << "\"" << attributes << ">"
      << escape(content) << "</text>\n";
}

void SvgPicture::element(const char* tag, const std::string& attributes,
                         const std::string& tooltip) {
  // A title child is what browsers show on hover, so an element with a tooltip needs a closing
  // tag, and one without can close itself.
  out << "<" << tag << attributes;
  if (tooltip.empty()) {
    out << "/>\n";
    return;
  }
  out << "><title>" << escape(tooltip) << "</title></" << tag << ">\n";
}

void SvgPicture::openGroup(const std::string& attributes) { out << "<g" << attributes << ">\n"; }

void SvgPicture::closeGroup() { out << "</g>\n"; }

// The command letters are upper case, meaning absolute coordinates, and also separate the numbers:
// move(12, 5) and horizontal(30) give "M12 5H30".
PathData& PathData::move(double x, double y) {
  d += "M" + SvgPicture::number(x) + " " + SvgPicture::number(y);
  return *this;
}

PathData& PathData::horizontal(double x) {
  d += "H" + SvgPicture::number(x);
  return *this;
}

PathData& PathData::vertical(double y) {
  d += "V" + SvgPicture::number(y);
  return *this;
}

PathData& PathData::line(double x, double y) {
  d += "L" + SvgPicture::number(x) + " " + SvgPicture::number(y);
  return *this;
}

PathData& PathData::quadratic(double cx, double cy, double x, double y) {
  d += "Q" + SvgPicture::number(cx) + " " + SvgPicture::number(cy) + " " + SvgPicture::number(x) +
       " " + SvgPicture::number(y);
  return *this;
}
