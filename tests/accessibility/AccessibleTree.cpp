/*
 * Reads the accessibility tree and events of the test's own process through a helper program,
 * which prints them as lines of tab-separated fields. Reader starts the helper and hands out its
 * lines while the main loop runs, so that the windows being read can still answer.
 * AccessibleTree::read gathers lines until the output ends, while firstEvent keeps the helper
 * listening as it provokes events.
 */
#include "accessibility/AccessibleTree.h"

#include "support/Loop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

namespace {

// Owns the helper process and its output stream. At most one read is under way at a time, because
// a GInputStream refuses a second one.
struct Reader {
    struct Pending {
        bool done = false;
        bool got = false;
        std::string line;
    };

    GSubprocess* process = nullptr;
    GDataInputStream* output = nullptr;
    Pending* pending = nullptr; // a read under way, or finished and not yet taken

    explicit Reader(const std::vector<std::string>& arguments)
    {
        std::vector<const char*> argv{ACCESSIBLE_TREE};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        GError* error = nullptr;
        process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
        if (!process) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            return;
        }
        output = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
    }
    ~Reader()
    {
        if (process)
            g_subprocess_force_exit(process);
        if (pending && pending->done)
            delete pending; // one still under way is left to its callback's memory
        g_clear_object(&output);
        g_clear_object(&process);
    }

    // The next line, while the loop runs; false at the end of the output or after timeoutMs (a later call
    // goes on waiting for the same line).
    bool readLine(std::string& line, int timeoutMs)
    {
        // The helper did not start, and the constructor has already recorded the failure.
        if (!output)
            return false;
        if (!pending) {
            // On the heap because the read can outlast this call: after a timeout the callback
            // still writes here.
            pending = new Pending;
            g_data_input_stream_read_line_async(output, G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* pending = static_cast<Pending*>(data);
                    gchar* text = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
                    pending->got = text != nullptr;
                    pending->line = text ? text : "";
                    pending->done = true;
                    g_free(text);
                },
                pending);
        }
        if (!runUntil([&] { return pending->done; }, timeoutMs))
            return false;
        const bool got = pending->got;
        line = pending->line;
        delete pending;
        pending = nullptr;
        return got;
    }
};

std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');)
        fields.push_back(field);
    return fields;
}

}

// The added commas make only whole names match: in "focused,selected" a search for "focus" looks
// for ",focus," and finds nothing.
bool AccessibleNode::has(const std::string& state) const { return ("," + states + ",").find("," + state + ",") != std::string::npos; }

AccessibleTree AccessibleTree::read()
{
    AccessibleTree tree;
    Reader reader({std::to_string(getpid())});
    for (std::string line; reader.readLine(line, 60000);) {
        std::vector<std::string> fields = fieldsOf(line);
        // A line that ends in a tab gives one field fewer, since getline yields nothing after the
        // last tab; missing fields become empty strings.
        fields.resize(4);
        tree.nodes_.push_back({std::stoi(fields[0]), fields[1], fields[2], fields[3]});
    }
    EXPECT_FALSE(tree.nodes_.empty()) << "the tree reader found no tree of this process";
    return tree;
}

const AccessibleNode* AccessibleTree::find(const std::string& role, const std::string& name) const
{
    for (const AccessibleNode& node : nodes_)
        if (node.role == role && (name.empty() || node.name == name))
            return &node;
    return nullptr;
}

std::vector<AccessibleNode> AccessibleTree::childrenOf(const AccessibleNode& node) const
{
    std::vector<AccessibleNode> children;
    // Nodes lie in depth-first order, so a node's descendants follow it until the depth falls back
    // to its own: with depths 1, 2, 3, 2, 1 the first node gets both 2s. The position comes from
    // the address, so node must be an element of this tree, not a copy such as this method
    // returns.
    for (auto it = nodes_.begin() + (&node - nodes_.data()) + 1; it != nodes_.end() && it->depth > node.depth; ++it)
        if (it->depth == node.depth + 1)
            children.push_back(*it);
    return children;
}

std::string AccessibleTree::text() const
{
    std::string text;
    for (const AccessibleNode& node : nodes_)
        text += std::string(node.depth * 2, ' ') + node.role + " '" + node.name + "' " + node.states + "\n";
    return text;
}

std::string firstEvent(const std::string& eventType, const std::function<void()>& poke,
    const std::function<bool(const std::string&)>& wanted)
{
    Reader reader({"--listen", std::to_string(getpid()), eventType});
    std::string line;
    // Waits for "ready" so that the helper is listening before the first event is provoked.
    if (!reader.readLine(line, 30000) || line != "ready")
        return {};
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < deadline) {
        poke();
        // Takes lines until 300 ms pass without one, then pokes again. The unfinished read carries
        // over to the next round, so a late line is not lost.
        while (reader.readLine(line, 300))
            if (wanted(line))
                return line;
    }
    return {};
}
