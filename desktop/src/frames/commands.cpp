// Command tables and their routing.
#include "frames/commands.h"

#include <utility>

CommandTable& CommandTable::On(int id, CommandHandler handler, UpdateHandler update)
{
    m_entries.push_back({id, std::move(handler), std::move(update)});
    return *this;
}

CommandTable& CommandTable::OnUpdate(int id, UpdateHandler update)
{
    m_entries.push_back({id, {}, std::move(update)});
    return *this;
}

const CommandTable::Entry* CommandTable::Find(int id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

void CommandRouter::SetTarget(CommandSlot slot, const CommandTable* table)
{
    m_targets[static_cast<size_t>(slot)] = table;
}

CommandUI CommandRouter::Update(int id) const
{
    CommandUI ui(id);
    bool updated = false;
    bool handled = false;
    for (const CommandTable* table : m_targets) {
        const CommandTable::Entry* entry = table ? table->Find(id) : nullptr;
        if (!entry)
            continue;
        if (entry->update && !updated) {
            entry->update(ui);
            updated = true;
        }
        handled = handled || static_cast<bool>(entry->handler);
    }
    // An update handler that leaves the enabled state alone leaves it to the handlers' presence.
    if (!ui.EnableSet())
        ui.Enable(handled);
    return ui;
}

bool CommandRouter::Execute(int id) const
{
    // A command may have been disabled since its menu or button was last updated.
    if (!Update(id).Enabled())
        return false;
    for (const CommandTable* table : m_targets) {
        const CommandTable::Entry* entry = table ? table->Find(id) : nullptr;
        if (entry && entry->handler) {
            const CommandHandler handler = entry->handler;
            handler();
            return true;
        }
    }
    return false;
}
