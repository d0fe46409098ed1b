#pragma once

#include <ostream>

/// Where the pictures go. The driver owns the files: the summary picture is opened up front, a
/// gene tree's picture only when it is drawn, so that a run over thousands of gene trees need not
/// fill a disk.
class PictureFolder {
 public:
  virtual ~PictureFolder() = default;
  /// The stream for the picture of gene tree `number` (1-based), or null when that tree gets no
  /// picture. Called once for every gene tree, in input order.
  virtual std::ostream* treePicture(int number) = 0;
  /// Whether gene tree `number` gets a picture; safe to ask from any thread.
  virtual bool drawsPicture(int number) const = 0;
  /// Closes the picture opened last; ends the process if it could not be written.
  virtual void treePictureDone() = 0;
  virtual std::ostream& summaryPicture() = 0;
};
