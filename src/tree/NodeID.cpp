/*
 * Equal names share one counted entry, erased when its last NodeID goes.
 */
#include "tree/NodeID.h"

NodeID::NameList NodeID::namelist;

NodeID::NodeID(const std::string& name) {
  nameEntry = namelist.try_emplace(name, 0).first;
  ++nameEntry->second;
}

NodeID::~NodeID() {
  if (--nameEntry->second == 0) namelist.erase(nameEntry);
}
