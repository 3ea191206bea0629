#pragma once
// The surfaces of a lent device that the core's input-image export writes a camera's image into:
// textures of the host's GL device.
namespace lw {

// Installs the surface operations of the core interface (SetInputSurfaceOps).
void InstallInputSurfaceOps();

}  // namespace lw
