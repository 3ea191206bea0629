#pragma once
// The export operation definitions file: an XML document that users edit by hand, describing
// an export operation (a main task, further tasks for other devices and cores, and transfers of
// the results). Only the readers exist; nothing in the system writes it.
#include <cstdint>

#include "core/imaging/records/export_task_def.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Loads the file into the definition. 1 (error 0); 0 with error 5 (no path), 75 (file not read
// or not XML, a required attribute or child missing), 1 (no Orvane/CalibCommerceTask), 43 (a list
// cannot grow) or 79 (an unknown keyword). Failures after the document parsed leave the
// definition cleared; earlier ones leave it as it was.
int LoadExportOpDefFile(int32_t* error, SLWCalibCommerceTaskDef* def, const char* path);
// Resets the task and reads a task element (Typ, Format, CommonParam, SpecialParam). 1 (error
// 0); 0 with error 5, 75 or 79.
int ReadExportTaskElement(int32_t* error, SLWExportOpDef* task, const lwos::xml::Node& element);
// Clears the transfer and reads a TransferTask element. 1 (error 0) when the transfer read is
// complete (SLWExportTransferTask::IsValid); else 0 with error 5, 75 (a Category, no
// Destination, or an incomplete transfer) or 79.
int ReadExportTransferElement(SLWExportTransferTask* transfer, const lwos::xml::Node& element,
                              int32_t* error);

}  // namespace lw
