// Stand-ins for the dot method until it lands: each ends the step as an unknown workflow step.
#include "core/steps/geometry_measure.h"

namespace lw {
namespace {

int Pending(int* error) {
  if (error != nullptr) *error = 53;
  return -1;
}

}  // namespace

int RunDotPhase(SLWGeomMeasure*, IGeomStepServices*, int* error) {
  return Pending(error);
}

int ValidateDotGrid(SLWGeomMeasure*, IGeomStepServices*, int* error) {
  return Pending(error);
}

int ComputeDotGeometry(SLWGeomMeasure*, IGeomStepServices*, int* error) {
  return Pending(error);
}

}  // namespace lw
