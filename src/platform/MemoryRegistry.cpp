/*
 * Keeps a registry tree in memory: each Key owns its subkeys through shared pointers, and every
 * handle maps to a raw Key pointer. HKEY_CURRENT_USER resolves straight to the root and needs no
 * handle. Paths split on backslashes and names compare without case. Each successful change calls
 * changed(), so a subclass can react to edits.
 */
#include "MemoryRegistry.h"

#include <algorithm>

namespace mlw::platform
{

namespace
{

// Empty parts are dropped, so "\\a\\\\b\\" gives [a, b] and an empty path gives no parts.
QList<QByteArray> splitPath(const QByteArray& path)
{
    QList<QByteArray> parts;
    for (const QByteArray& part : path.split('\\')) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts;
}

// The full size is always reported; a null data pointer gives a size-only query, and a buffer too
// small clears data and gives MoreData. Here the data needs no terminator byte, unlike the names
// in the enum calls.
long copyOut(const QByteArray& bytes, QByteArray* data, std::uint32_t capacity, std::uint32_t* size)
{
    const auto n = std::uint32_t(bytes.size());
    if (size)
        *size = n;
    if (!data)
        return status::Success;
    if (n > capacity) {
        data->clear();
        return status::MoreData;
    }
    *data = bytes;
    return status::Success;
}

} // namespace

MemoryRegistry::MemoryRegistry() : m_root(std::make_shared<Key>())
{
    m_root->name = "HKEY_CURRENT_USER";
}

bool MemoryRegistry::sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void MemoryRegistry::putValue(Key& key, const QByteArray& name, std::uint32_t type,
                              const QByteArray& data)
{
    for (Value& v : key.values) {
        if (sameName(v.name, name)) {
            v.type = type;
            v.data = data;
            return;
        }
    }
    key.values.append(Value{name, type, data});
}

void MemoryRegistry::clear()
{
    // Handles are dropped too, since they would point at keys that no longer exist.
    m_root->values.clear();
    m_root->subkeys.clear();
    m_handles.clear();
}

MemoryRegistry::Key* MemoryRegistry::resolve(Hkey handle) const
{
    if (handle == HKEY_CURRENT_USER)
        return m_root.get();
    const auto it = m_handles.find(handle);
    return it == m_handles.end() ? nullptr : it->second;
}

MemoryRegistry::Key* MemoryRegistry::walk(Key* from, const QByteArray& path, bool create)
{
    Key* key = from;
    for (const QByteArray& part : splitPath(path)) {
        auto it = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                               [&](const auto& k) { return sameName(k->name, part); });
        if (it != key->subkeys.end()) {
            key = it->get();
            continue;
        }
        if (!create)
            return nullptr;
        auto child = std::make_shared<Key>();
        child->name = part;
        child->parent = key;
        key->subkeys.append(child);
        key = child.get();
    }
    return key;
}

MemoryRegistry::Key* MemoryRegistry::find(const QByteArray& path) const
{
    // With create false walk changes nothing, so the const_cast leaves the tree as it was.
    return const_cast<MemoryRegistry*>(this)->walk(m_root.get(), path, false);
}

MemoryRegistry::Key* MemoryRegistry::make(const QByteArray& path)
{
    return walk(m_root.get(), path, true);
}

Hkey MemoryRegistry::newHandle(Key* key)
{
    // Handles start at 0x1000 and step by 4, and are never reused while the object lives.
    const Hkey h = m_nextHandle;
    m_nextHandle += 4;
    m_handles[h] = key;
    return h;
}

long MemoryRegistry::openKey(Hkey parent, const QByteArray& subKey, std::uint32_t, Hkey* result)
{
    Key* from = resolve(parent);
    if (!from)
        return status::InvalidHandle;
    Key* key = walk(from, subKey, false);
    if (!key)
        return status::NotFound;
    *result = newHandle(key);
    return status::Success;
}

long MemoryRegistry::createKey(Hkey parent, const QByteArray& subKey, std::uint32_t, Hkey* result)
{
    Key* from = resolve(parent);
    if (!from)
        return status::InvalidHandle;
    // Checked before creating, so changed() fires only when a key was really added; when a path of
    // several parts is new, all its missing parents are created as well.
    const bool existed = walk(from, subKey, false) != nullptr;
    Key* key = walk(from, subKey, true);
    *result = newHandle(key);
    if (!existed)
        changed();
    return status::Success;
}

long MemoryRegistry::closeKey(Hkey key)
{
    // The root handle never closes, so this always succeeds.
    if (key == HKEY_CURRENT_USER)
        return status::Success;
    return m_handles.erase(key) ? status::Success : status::InvalidHandle;
}

long MemoryRegistry::queryValue(Hkey handle, const QByteArray& name, std::uint32_t* type,
                                QByteArray* data, std::uint32_t capacity, std::uint32_t* size)
{
    Key* key = resolve(handle);
    if (!key)
        return status::InvalidHandle;
    for (const Value& v : key->values) {
        if (sameName(v.name, name)) {
            if (type)
                *type = v.type;
            return copyOut(v.data, data, capacity, size);
        }
    }
    return status::NotFound;
}

long MemoryRegistry::setValue(Hkey handle, const QByteArray& name, std::uint32_t type,
                              const QByteArray& data)
{
    Key* key = resolve(handle);
    if (!key)
        return status::InvalidHandle;
    putValue(*key, name, type, data);
    changed();
    return status::Success;
}

long MemoryRegistry::deleteValue(Hkey handle, const QByteArray& name)
{
    Key* key = resolve(handle);
    if (!key)
        return status::InvalidHandle;
    for (qsizetype i = 0; i < key->values.size(); ++i) {
        if (sameName(key->values[i].name, name)) {
            key->values.removeAt(i);
            changed();
            return status::Success;
        }
    }
    return status::NotFound;
}

long MemoryRegistry::deleteKey(Hkey parent, const QByteArray& subKey)
{
    Key* from = resolve(parent);
    if (!from)
        return status::InvalidHandle;
    Key* key = walk(from, subKey, false);
    if (!key)
        return status::NotFound;
    // An empty subKey resolves to the parent itself, and neither the root nor the parent may be
    // deleted through this call.
    if (key == m_root.get() || key == from)
        return status::AccessDenied;
    if (!key->subkeys.isEmpty())
        return status::AccessDenied;
    // Handles to the key are removed first; otherwise they would point at freed memory once the
    // last shared pointer below is dropped.
    for (auto it = m_handles.begin(); it != m_handles.end();) {
        if (it->second == key)
            it = m_handles.erase(it);
        else
            ++it;
    }
    auto& siblings = key->parent->subkeys;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [&](const auto& k) { return k.get() == key; }),
                   siblings.end());
    changed();
    return status::Success;
}

long MemoryRegistry::enumKey(Hkey handle, std::uint32_t index, QByteArray* name,
                             std::uint32_t nameCapacity)
{
    Key* key = resolve(handle);
    if (!key)
        return status::InvalidHandle;
    if (index >= std::uint32_t(key->subkeys.size()))
        return status::NoMoreItems;
    const QByteArray& n = key->subkeys[index]->name;
    // The name needs room for a terminator, so "Run" needs a capacity of 4.
    if (std::uint32_t(n.size()) + 1 > nameCapacity)
        return status::MoreData;
    *name = n;
    return status::Success;
}

long MemoryRegistry::enumValue(Hkey handle, std::uint32_t index, QByteArray* name,
                               std::uint32_t nameCapacity, std::uint32_t* type, QByteArray* data,
                               std::uint32_t capacity, std::uint32_t* size)
{
    Key* key = resolve(handle);
    if (!key)
        return status::InvalidHandle;
    if (index >= std::uint32_t(key->values.size()))
        return status::NoMoreItems;
    const Value& v = key->values[index];
    if (std::uint32_t(v.name.size()) + 1 > nameCapacity)
        return status::MoreData;
    *name = v.name;
    if (type)
        *type = v.type;
    return copyOut(v.data, data, capacity, size);
}

} // namespace mlw::platform
