#pragma once

#include <map>
#include <string>
#include <vector>

/// One command-line key with the value that came with it.
class Argument {
 public:
  /// The key as typed, dashes included; empty for a value that followed no key.
  std::string name;
  std::string value;
  /// Set by whoever looks the key up; keys left unset are reported as unknown.
  bool used = false;

  /// Every key of the command line, ordered by plain string comparison.
  static std::map<std::string, Argument> args;

  /// Fills args from argv[1..argc-1]. A key takes the next argument as its value unless that one
  /// starts with '-'; "key=value" attaches a value directly. Ends the process on a repeated key.
  static void add(int argc, char** argv);

  /// Converts value into out (int, unsigned int or std::string). Ends the process on a bad value.
  template <typename T>
  void convert(T& out) const;

  /// The records nobody looked up, in key order.
  static std::vector<Argument*> unusedArgs();
};

template <>
void Argument::convert<std::string>(std::string& out) const;
extern template void Argument::convert<int>(int& out) const;
extern template void Argument::convert<unsigned int>(unsigned int& out) const;
