// The calls of the module that look at coded files: inspect, check, recover, repair.
#pragma once

#include <pybind11/pybind11.h>

namespace mv5py {

// Add them to the module m, after the module's own classes.
void bind_findings(pybind11::module_& m);

}  // namespace mv5py
