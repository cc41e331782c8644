#pragma once

#include "store/database.h"
#include "toolkit/cell_table.h"

// A store listing as a grid's cells. A compact table hands over its buffers as they are.
toolkit::CellTable gridCells(store::TextTable table);
toolkit::CellTable gridCells(const store::Table& table);
