#pragma once

#include <QString>
#include <memory>

// The suite's global object ComponentCheck: a diagnosis of a coming component creation, which
// the caller keeps as its statement text while it creates the object, so that a failed
// creation names the library and the statement in the problem report.
class IComponentCheck {
public:
    virtual ~IComponentCheck() = default;
    // E.g. "Komponente srvBS.dll: Set moBSTools = New srvBS.BSToolsClass (verfügbar)";
    // "(nicht vorhanden)" for a library that this program does not provide.
    virtual QString DescribeCreate(const QString &library, const QString &statement) = 0;

    static std::unique_ptr<IComponentCheck> createDefault();
};

class ComponentCheckClass : public IComponentCheck {
public:
    QString DescribeCreate(const QString &library, const QString &statement) override;
    // True for the libraries whose components this program carries (compared without case,
    // as Windows compares file names).
    static bool isProvided(const QString &library);
};

// The global object as the window calls it: ComponentCheck::DescribeCreate(...). Each call
// goes to the component that ComponentFactory<IComponentCheck> makes.
namespace ComponentCheck {
QString DescribeCreate(const QString &library, const QString &statement);
}
