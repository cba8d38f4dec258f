// Compiled once with the settings of each layer below src/widgets (tests/LayerCheck.cmake): it
// must not compile there, because those layers neither link nor precompile Qt Widgets.
#include <QWidget>

int layerProbe()
{
    QWidget w;
    return w.width();
}
