// Commands: the ids of the program's menu, toolbar and accelerator commands, the tables in which
// the application, the document, the view and the frame bind ids to handlers and update handlers,
// and the routing that runs a command on the first target that handles it.
//
// An update handler decides whether its command is enabled or checked. A command with no update
// handler anywhere is enabled while some target has a handler for it, and disabled otherwise.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <vector>

enum CommandId : int {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_FILE_SEND_MAIL = 57612,
    ID_FILE_MRU_FILE1 = 57616,  // the recent files follow: 57616 to 57619
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
    ID_EDIT_CLEAR_SCREEN = 32774,
    ID_HELP_CONTENTS = 32801,
    ID_EDIT_PREFERENCES = 32811,
    ID_LAYERS_FOREGROUND = 32815,
    ID_LAYERS_BACKGROUND = 32816,
    ID_LAYERS_ALL = 32817,
    ID_DEBUG_SEND_TEST = 32821,
};

// What an update handler sets for one command.
class CommandUI {
public:
    explicit CommandUI(int id) : m_id(id) {}
    int Id() const { return m_id; }
    void Enable(bool enable = true)
    {
        m_enabled = enable;
        m_enableSet = true;
    }
    void SetCheck(bool check = true)
    {
        m_checked = check;
        m_checkSet = true;
    }

    bool Enabled() const { return m_enabled; }
    bool EnableSet() const { return m_enableSet; }
    bool Checked() const { return m_checked; }
    bool CheckSet() const { return m_checkSet; }

private:
    int m_id;
    bool m_enabled = false;
    bool m_enableSet = false;
    bool m_checked = false;
    bool m_checkSet = false;
};

using CommandHandler = std::function<void()>;
using UpdateHandler = std::function<void(CommandUI&)>;

// One target's bindings, the program's form of a message map.
class CommandTable {
public:
    struct Entry {
        int id;
        CommandHandler handler;  // empty: the target only updates the command
        UpdateHandler update;    // empty: enabled by the handler's presence
    };

    CommandTable& On(int id, CommandHandler handler, UpdateHandler update = {});
    CommandTable& OnUpdate(int id, UpdateHandler update);
    const Entry* Find(int id) const;

private:
    std::vector<Entry> m_entries;
};

// The order in which targets see a command: the view first, the application last.
enum class CommandSlot { View, Document, Frame, Application };

class CommandRouter {
public:
    // Puts table (not owned; null removes it) in slot.
    void SetTarget(CommandSlot slot, const CommandTable* table);

    // The command's state: the first update handler on the route decides; without one, it is
    // enabled when a handler exists.
    CommandUI Update(int id) const;

    // Runs the first handler on the route if the command is enabled now; false when nothing ran.
    bool Execute(int id) const;

private:
    std::array<const CommandTable*, 4> m_targets{};
};
