#include "driver/Argument.h"

#include <sstream>

#include "base/Fatal.h"

std::map<std::string, Argument> Argument::args;

namespace {

void store(const std::string& key, const std::string& value) {
  Argument record;
  record.name = key;
  record.value = value;
  if (!Argument::args.emplace(key, record).second) fail("more than one argument " + key);
}

}  // namespace

void Argument::add(int argc, char** argv) {
  // A key is never empty (it starts with '-'), so an empty pending key means none is waiting.
  std::string pending;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!arg.empty() && arg[0] == '-') {
      if (!pending.empty()) store(pending, "");
      pending.clear();
      const std::string::size_type eq = arg.find('=');
      if (eq != std::string::npos) {
        store(arg.substr(0, eq), arg.substr(eq + 1));
      } else {
        pending = arg;
      }
    } else {
      // A value with no key before it is stored under the empty key.
      store(pending, arg);
      pending.clear();
    }
  }
  if (!pending.empty()) store(pending, "");
}

template <typename T>
void Argument::convert(T& out) const {
  std::istringstream text(value);
  T number{};
  text >> number;
  // Only a failed extraction counts: anything after the number is ignored.
  if (text.fail()) fail("invalid value of argument " + name + " " + value);
  out = number;
}

template <>
void Argument::convert<std::string>(std::string& out) const {
  out = value;
}

template void Argument::convert<int>(int& out) const;
template void Argument::convert<unsigned int>(unsigned int& out) const;

std::vector<Argument*> Argument::unusedArgs() {
  std::vector<Argument*> unused;
  for (auto& entry : args) {
    if (!entry.second.used) unused.push_back(&entry.second);
  }
  return unused;
}
