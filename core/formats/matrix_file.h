#pragma once
// A 4 x 4 transform read from any XML file: the sixteen attributes m11 .. m44 of the element an
// XPath selects (a model definition's TransMat names such a file and element).
namespace lw {

// Row order: element (r, c), r and c from 1 to 4, at index 4 (r - 1) + (c - 1). 1 when all
// sixteen attributes were read; 0 otherwise (no matrix, no file or XPath, a file that does not
// load, no element, a missing or non-numeric attribute), the matrix then the identity. An XPath
// the DOM cannot evaluate counts as selecting nothing.
int LoadMatrix4x4FromXmlFile(const char* xpath, float* matrix, const char* fileName);

}  // namespace lw
