// Values kept beside the objects they belong to, named by an address (an object's or one of its
// fields'), for the few objects whose value does not fit where it normally lives. Shared by every
// thread, so locked; never destroyed, since objects are destroyed until the very end of the
// program (static objects hold some).
#pragma once

#include <mutex>
#include <unordered_map>

template <class Value>
class KeptValues {
public:
    // The one table of its kind.
    static KeptValues& The()
    {
        static KeptValues* const table = new KeptValues;
        return *table;
    }

    void Keep(const void* owner, const Value& v)
    {
        std::lock_guard guard(m_lock);
        m_values[owner] = v;
    }
    // The value kept for owner; Value() when there is none.
    Value Find(const void* owner)
    {
        std::lock_guard guard(m_lock);
        const auto at = m_values.find(owner);
        return at == m_values.end() ? Value() : at->second;
    }
    void Forget(const void* owner)
    {
        std::lock_guard guard(m_lock);
        m_values.erase(owner);
    }

private:
    KeptValues() = default;

    std::mutex m_lock;
    std::unordered_map<const void*, Value> m_values;
};
