#pragma once

#include <map>
#include <string>

/// The name of a node. Equal names share one entry of the process-wide table; the entry's value
/// counts the live nodes that bear the name.
class NodeID {
 public:
  using NameList = std::map<std::string, int>;
  static NameList namelist;

  explicit NodeID(const std::string& name);
  NodeID(const NodeID&) = delete;
  NodeID& operator=(const NodeID&) = delete;
  virtual ~NodeID();

  const std::string& name() const { return nameEntry->first; }

  NameList::iterator nameEntry;
};
