/*
 * Keeps an in-process table from ProgID to class id and factory, and creates objects through it:
 * CLSIDFromProgID turns a name into an id, and CoCreateInstance finds the factory by that id and
 * asks the new object for the interface. Its strings are plain null-terminated arrays with no
 * length stored in front, so SysFreeString must get only what SysAllocString returned.
 */
#include "platform/script/ActiveScript.h"

#include <map>

namespace {

struct ComponentClass {
    CLSID id;
    ComponentFactory factory;
};

// Function-local so that registration works from any static initialiser as well.
std::map<std::u16string, ComponentClass>& componentClasses()
{
    static std::map<std::u16string, ComponentClass> classes;
    return classes;
}

// Class ids handed out here start at 200, clear of the interface ids.
std::uint32_t nextClassId = 200;

const ComponentClass* classWithId(const CLSID& clsid)
{
    for (const auto& [progId, componentClass] : componentClasses())
        if (componentClass.id == clsid && componentClass.factory)
            return &componentClass;
    return nullptr;
}

} // namespace

BSTR SysAllocString(LPCOLESTR text)
{
    if (!text)
        return nullptr;
    const std::u16string copy(text);
    BSTR result = new char16_t[copy.size() + 1];
    copy.copy(result, copy.size());
    result[copy.size()] = u'\0';
    return result;
}

void SysFreeString(BSTR text) { delete[] text; }

// Withdrawing empties the factory but keeps the entry, so a ProgID that was given id 200 has 200
// again when it is registered anew.
void registerComponentClass(const std::u16string& progId, ComponentFactory factory)
{
    auto& classes = componentClasses();
    const auto found = classes.find(progId);
    if (found != classes.end())
        found->second.factory = std::move(factory);
    else if (factory)
        classes.emplace(progId, ComponentClass{CLSID{nextClassId++}, std::move(factory)});
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    const auto found = componentClasses().find(progId);
    if (found == componentClasses().end() || !found->second.factory)
        return CO_E_CLASSSTRING;
    *clsid = found->second.id;
    return S_OK;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    const ComponentClass* componentClass = classWithId(clsid);
    if (!componentClass || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    const ComPtr<IUnknown> instance = componentClass->factory();
    if (!instance)
        return E_FAIL;
    // The caller's reference comes from QueryInterface; instance gives up its own on return, so an
    // object without the requested interface does not outlive the call.
    return instance->QueryInterface(iid, object);
}
