#pragma once

#include "RegistryStore.h"

#include <QList>
#include <functional>
#include <map>
#include <memory>

namespace mlw::platform
{

// The registry's semantics over an in-memory tree with one root, HKEY_CURRENT_USER.
// The persistent store and the test fake both build on it.
class MemoryRegistry : public IRegistryStore
{
public:
    struct Value {
        QByteArray name;
        std::uint32_t type = 0;
        QByteArray data;
    };
    struct Key {
        QByteArray name;
        QList<Value> values;                 // in the order they were first set
        QList<std::shared_ptr<Key>> subkeys; // in the order they were created
        Key* parent = nullptr;
    };

    MemoryRegistry();

    long openKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                 Hkey* result) override;
    long createKey(Hkey parent, const QByteArray& subKey, std::uint32_t access,
                   Hkey* result) override;
    long closeKey(Hkey key) override;
    long queryValue(Hkey key, const QByteArray& name, std::uint32_t* type, QByteArray* data,
                    std::uint32_t capacity, std::uint32_t* size) override;
    long setValue(Hkey key, const QByteArray& name, std::uint32_t type,
                  const QByteArray& data) override;
    long deleteValue(Hkey key, const QByteArray& name) override;
    long deleteKey(Hkey parent, const QByteArray& subKey) override;
    long enumKey(Hkey key, std::uint32_t index, QByteArray* name,
                 std::uint32_t nameCapacity) override;
    long enumValue(Hkey key, std::uint32_t index, QByteArray* name, std::uint32_t nameCapacity,
                   std::uint32_t* type, QByteArray* data, std::uint32_t capacity,
                   std::uint32_t* size) override;

    Key& root() { return *m_root; }
    const Key& root() const { return *m_root; }
    // Removes every key and value (open handles to removed keys become invalid).
    void clear();
    // Number of handles opened and not yet closed.
    int openHandles() const { return int(m_handles.size()); }

    // Finds a key by its full path below the root ("Software\\Marlowen"); null if absent.
    Key* find(const QByteArray& path) const;
    // Finds or creates a key by its full path below the root.
    Key* make(const QByteArray& path);

    static bool sameName(const QByteArray& a, const QByteArray& b);
    // Sets a value of `key` directly, without the change hook.
    static void putValue(Key& key, const QByteArray& name, std::uint32_t type,
                         const QByteArray& data);

protected:
    // Called after every successful change of the tree.
    virtual void changed() {}

private:
    Key* resolve(Hkey handle) const;
    Key* walk(Key* from, const QByteArray& path, bool create);
    Hkey newHandle(Key* key);

    std::shared_ptr<Key> m_root;
    std::map<Hkey, Key*> m_handles;
    Hkey m_nextHandle = 0x1000;
};

} // namespace mlw::platform
