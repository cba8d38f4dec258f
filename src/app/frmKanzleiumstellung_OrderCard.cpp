// Shutdown's call into the order card object.
#include "frmKanzleiumstellung.h"

#include "widgets/OrderCard.h"

void frmKanzleiumstellung::terminateOrderCard() { moAk->Terminate(); }
