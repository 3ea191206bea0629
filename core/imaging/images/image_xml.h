#pragma once
// Images in calibration-set XML. An image becomes one element whose attributes carry its
// descriptor, with one child element `data` per plane that refers to a binary block: while a
// document is being built, binOffset holds the address of the plane's bytes and binSize their
// length (both as 20-digit decimals, so that the set writer can replace them in place by the
// block's file offset and stored length); in a stored file, the block lies after the XML text,
// raw or zlib-compressed. The element itself (its tag) belongs to the record that holds the
// image.
//
// DOM failures (an empty element handle, a name the DOM refuses, no memory) raise the XML
// layer's DomError; the record serialisers catch it.
#include "core/imaging/images/image.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// The descriptor attributes and one `data` child per plane (none for a plane count below 1);
// a missing or empty plane gets a `data` child without attributes. The plane bytes must stay
// allocated and unchanged until the set writer has copied them. Returns 1.
int WriteImageToXml(const SLWImage* image, lwos::xml::Node element);
// The descriptor attributes only (the name last). Returns 1.
int WriteImageDescToXml(const SLWImageDesc* desc, lwos::xml::Node element);
// Reads the descriptor attributes into a descriptor the caller prepared: an attribute that is
// absent or does not convert leaves its field as it was. Returns 1.
int ReadImageDescFromXml(SLWImageDesc* desc, lwos::xml::Node element);
// Rebuilds an image from its element, taking (and freeing) the plane blocks from the map.
// 1; -1 when the number of `data` children differs from the plane count or the descriptor is not
// one its pixel format lays out (the image is not touched either way), or when memory runs out
// (the image is then emptied). Each plane is allocated only after its block is checked: a plane
// whose reference is incomplete, whose block is not in the map or shorter than its binSize, whose
// raw block is shorter than the plane, or whose compressed block is too short to inflate to the
// plane at all is left as an empty slot. A compressed block that inflates short or fails part
// way does not stop the reading: the plane is kept, the rest of it as it was (0 in a new plane).
int ReadImageFromXml(BinSectionMap* blocks, SLWImage* image, lwos::xml::Node element);

}  // namespace lw
