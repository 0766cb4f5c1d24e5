#pragma once
// This process's accessibility tree and events as a screen reader gets them: through AT-SPI, read by a
// separate process (the accessible-tree tool), while the main loop runs here to answer it.
#include <functional>
#include <string>
#include <vector>

struct AccessibleNode {
    int depth;
    std::string role; // AT-SPI's role name, e.g. "page tab"
    std::string name;
    std::string states; // of selected, focused, focusable, showing, checked; comma-separated

    bool has(const std::string& state) const;
};

class AccessibleTree {
public:
    // Reads the tree of this process, as it is now.
    static AccessibleTree read();

    const std::vector<AccessibleNode>& nodes() const { return nodes_; }
    // The first node with that role (and name, unless empty); null if there is none.
    const AccessibleNode* find(const std::string& role, const std::string& name = "") const;
    // The direct children of node.
    std::vector<AccessibleNode> childrenOf(const AccessibleNode& node) const;
    // Every node, indented, for failure messages.
    std::string text() const;

private:
    std::vector<AccessibleNode> nodes_;
};

// "role<TAB>name" of the first object of this process that raises eventType and is wanted; poke() is called
// until one does (the bridge passes on events only once it has learnt of the listener). Empty if none came.
std::string firstEvent(const std::string& eventType, const std::function<void()>& poke,
    const std::function<bool(const std::string&)>& wanted);
