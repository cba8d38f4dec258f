#pragma once

#include "errors/VbError.h"

#include <functional>
#include <memory>

// Creation of the suite's outside components, the one way for every layer. Each component
// interface is created through ComponentFactory<Interface>::create(), which asks, in this order:
//   1. the creator a test put in place (setCreator; an empty creator removes it again);
//   2. the real component that an upper layer installed (setDefault): the components that
//      open windows live in src/widgets, above the layers that create them, and the program
//      installs them at start (registerWidgetComponents);
//   3. Interface::createDefault(), where the interface's own layer makes the real one.
// With none of them, or when a creator answers null, creation fails with error 429, as the
// creation of a missing or unregistered component would. A creator may raise a VbError itself.
//
//   struct IOrderCard { virtual ~IOrderCard() = default; ...; static std::unique_ptr<IOrderCard> createDefault(); };
//   auto card = ComponentFactory<IOrderCard>::create();
//   ComponentFactory<IOrderCard>::setCreator([] { return std::make_unique<FailingCard>(); }); // a test
template <class Iface> class ComponentFactory {
public:
    using Creator = std::function<std::unique_ptr<Iface>()>;

    static std::unique_ptr<Iface> create()
    {
        std::unique_ptr<Iface> obj = createOrNull();
        if (!obj)
            throw VbError(ErrNo::ComponentCreate,
                          QStringLiteral("Objekterstellung durch ActiveX-Komponente nicht möglich"),
                          QStringLiteral("ComponentFactory"));
        return obj;
    }
    // The object as the creator answered it, null included (no creator at all: error 429), for
    // the callers that check for a missing object themselves (error 91 at the first use).
    static std::unique_ptr<Iface> createOrNull()
    {
        if (override_())
            return override_()();
        if (installed())
            return installed()();
        if constexpr (requires { Iface::createDefault(); })
            return Iface::createDefault();
        throw VbError(ErrNo::ComponentCreate, QStringLiteral("Objekterstellung durch ActiveX-Komponente nicht möglich"),
                      QStringLiteral("ComponentFactory"));
    }
    // Tests: the component to create instead of the real one; empty restores the real one.
    static void setCreator(Creator c) { override_() = std::move(c); }
    // The program: the real component, where it lives in a layer above the interface's.
    static void setDefault(Creator c) { installed() = std::move(c); }

private:
    static Creator &override_()
    {
        static Creator c;
        return c;
    }
    static Creator &installed()
    {
        static Creator c;
        return c;
    }
};
