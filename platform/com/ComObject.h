#pragma once
// The reference count and the interface lookup of a component of ours, written once: ComObject<lifetime,
// Interfaces...> implements IUnknown for a class that derives from it and implements Interfaces (each with its
// static iid). IID_IUnknown answers with the first interface, so that the identity is always the same pointer.
//
//     class DropAcceptor final : public ComObject<ComLifetime::owner, IDropTarget, IDocHostUIHandler> { … };
#include "platform/com/Com.h"

#include <cstdint>

enum class ComLifetime {
    count, // deleted with its last reference
    owner, // lives as long as its owner keeps it, whatever the count says
};

template <ComLifetime lifetime, typename First, typename... More>
class ComObject : public First, public More... {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = iid == IID_IUnknown ? static_cast<First*>(this) : find<First, More...>(iid);
        if (!*object)
            *object = otherInterface(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::int32_t AddRef() override { return ++refCount_; }
    std::int32_t Release() override
    {
        const std::int32_t count = --refCount_;
        if (lifetime == ComLifetime::count && count == 0)
            delete this;
        return count;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // An interface answered beside Interfaces (a derived one, or the class itself), else null.
    virtual void* otherInterface(const IID&) { return nullptr; }

private:
    template <typename Interface, typename... Rest>
    void* find(const IID& iid)
    {
        if (iid == Interface::iid)
            return static_cast<Interface*>(this);
        if constexpr (sizeof...(Rest) > 0)
            return find<Rest...>(iid);
        else
            return nullptr;
    }

    std::int32_t refCount_ = 0;
};
