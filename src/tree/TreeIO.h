#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tree/InputCommentCallback.h"
#include "tree/Tree.h"
#include "tree/WrittenUnquoted.h"

class Input;

/// A tree that can be read from Newick text and written back. The reading members are defined in
/// treeio/NewickParser.cpp and instantiated there for both tree kinds.
template <class TreeT>
class TreeIO : public TreeT {
 public:
  using Node = typename TreeT::NodeType;
  using NamedNode = typename TreeT::NamedNodeType;

  /// One node met in the text, in document order.
  struct TempNode {
    int parentIndex = -1;
    std::string name;
    double branchLength = 0;
    std::vector<std::string> comments;
    Node* node = nullptr;
  };

  class CommentCallBack : public InputCommentCallbackBase {
   public:
    void commentFound(std::string& comment) override { comments.push_back(comment); }
    std::vector<std::string> comments;
  };

  ~TreeIO() override = default;

  virtual void namednode2newick(std::ostream& os, NamedNode& node) {
    const std::string& text = node.name();
    if (text.empty()) return;
    if (text.find_first_not_of(legalChars4Name) == std::string::npos) {
      os << text;
    } else {
      os << "'" << text << "'";
    }
  }
  virtual void node2newick(std::ostream&, Node&) {}
  virtual void createNode(TempNode& record, int kind);

  bool stream2tree(Input& in);
  bool stream2tree(char& c, Input& in);
  void stream2nextNode(char& c, const int& parentIndex);
  bool buildTree();

  CommentCallBack commentCallBack;
  Input* input = nullptr;
  /// The root may keep three children (the node of an unrooted tree): no warning, no random
  /// resolution for the third; it is paired with the second as (A,(B,C)).
  bool basalTrifurcation = false;
  std::vector<TempNode> tempNodes;

 protected:
  /// Reads the records of one tree whose first character is in c, up to and including the ';'.
  void readRecords(char& c, Input& in);
  /// Steps shared by both builders: child lists, then random resolution of multifurcations.
  void resolveMultifurcations();
  /// Links record k's node under its parent record's node (child 0, else child 1).
  void linkToParent(int k, Node* node, Node* parentNode);
};
