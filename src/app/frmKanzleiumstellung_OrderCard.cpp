// Shutdown's call into the order card object.
#include "frmKanzleiumstellung.h"

#include "components/OrderCard.h"

void frmKanzleiumstellung::terminateOrderCard() { moAk->Terminate(); }
