#pragma once

#include "errors/VbError.h"

#include <functional>
#include <memory>

// Creation of the suite's outside components. Every component interface offers a static
// `createDefault()` that makes the real one; a test can put a failing or recording one in its
// place with setCreator (an empty creator restores the real one). A creator that fails
// raises a VbError, as the creation of a missing or unregistered component would.
//
//   struct IOrderCard { virtual ~IOrderCard() = default; ...; static std::unique_ptr<IOrderCard> createDefault(); };
//   auto card = ComponentFactory<IOrderCard>::create();
template <class Iface>
class ComponentFactory {
public:
    using Creator = std::function<std::unique_ptr<Iface>()>;

    static std::unique_ptr<Iface> create()
    {
        std::unique_ptr<Iface> obj = creator() ? creator()() : Iface::createDefault();
        if (!obj)
            throw VbError(ErrNo::ComponentCreate, QStringLiteral("Objekterstellung durch ActiveX-Komponente nicht möglich"),
                          QStringLiteral("ComponentFactory"));
        return obj;
    }
    static void setCreator(Creator c) { creator() = std::move(c); }

private:
    static Creator &creator()
    {
        static Creator c;
        return c;
    }
};
