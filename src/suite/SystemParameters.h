#pragma once

#include <QString>
#include <memory>

// The numeric value of a parameter text, the one rule for every caller: the leading decimal
// number, blanks ignored (also between the digits, so " 1 2" counts as 12), an optional sign
// in front; 0 when the text does not begin with a number. The number ends at the first
// character that is neither a digit nor a blank ("2.5" and "2abc" count as 2). A number
// beyond the 32-bit range counts as the nearest end of that range, so it still compares
// correctly with the small thresholds the program tests.
qint32 numericValue(const QString &text);

// The suite's global object SystemParameters: parameters from the table
// dbo.tSystemParameter (Nr, Wert) of the suite database.
class ISystemParameters {
public:
    virtual ~ISystemParameters() = default;
    // The text of parameter nr; the empty text when the parameter is not set (no row or NULL).
    // A database failure raises a VbError.
    virtual QString GetParameter(qint32 nr) = 0;

    static std::unique_ptr<ISystemParameters> createDefault();
};

class SystemParametersClass : public ISystemParameters {
public:
    QString GetParameter(qint32 nr) override;
};

// The global object as the window calls it; every call reads the parameter anew through the
// component that ComponentFactory<ISystemParameters> makes.
namespace SystemParameters {
QString GetParameter(qint32 nr);
}
