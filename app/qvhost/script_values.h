#pragma once
// Python objects <-> script values. Python numbers, strings, bools, None and
// lists map to their script counterparts; the module's Point3, Matrix3,
// Interval, Name and Time classes to theirs; node handles to nodes. Values
// are made on the value heap, so callers hold a host::ValueScope.
#include <pybind11/pybind11.h>

#include "host/mxs_value.h"

namespace qvhost {

// Keeps the module whose classes the conversions use.
void SetValueModule(pybind11::module_ module);

// Throws pybind11::type_error naming the Python type when it has no script form.
Value* ToValue(pybind11::handle object);
pybind11::object FromValue(const Value* value);

// Frames as script times give them.
pybind11::object TimeObject(TimeValue ticks);

}  // namespace qvhost
