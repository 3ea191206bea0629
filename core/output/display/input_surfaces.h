#pragma once
// The surfaces of a lent device that the core's input-image export writes a camera's image into
// (textures of the host's GL device), and the host's devices as the direct renderer finds them.
namespace lw {

// Installs the surface operations of the core interface (SetInputSurfaceOps) and its look-up of
// lent devices by handle (SetLentDeviceLookup).
void InstallInputSurfaceOps();

}  // namespace lw
