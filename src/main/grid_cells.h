#pragma once

#include "base/cell_table.h"
#include "store/database.h"

// Texts read from the store as a grid's cells; a listing read as a TextTable already is one.
base::CellTable gridCells(const store::Table& table);
