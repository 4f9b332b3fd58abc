// The steps every object record goes through in the store: allocation with
// its capacity checks, the open material's step, commit and reject.  They
// write the store's arrays, counters and the current-object marker.
#pragma once

#include "scene/kinds.h"

namespace qv {

struct SceneState;

// Checks the capacities for one object of type t, then gives it the next
// number; flag0 holds the bits it carries before the material number is
// added (inner surfaces).  Returns the object number.
int allocate(SceneState& st, Kind t, int flag0 = 0);

// Applies the open material to object n; the SOLID colour replaces rgb.
void material_step(SceneState& st, int n, float rgb[3]);

// The colour c of object n's record, checked (unless msg is null: the
// check came first) and then through the material step, into rgb.
void take_colour(SceneState& st, int n, const float* c, const char* msg, float rgb[3]);

// The newest object keeps its entries.
void commit(SceneState& st, Kind t);

// Undoes the newest allocation; counted rejections are Z-clipped objects.
void reject(SceneState& st, bool counted);

}  // namespace qv
