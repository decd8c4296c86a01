// The variable store: creation of variables from their definitions, the element
// readers and writers every subsystem uses, and the 18 element operators.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/variables.h"

// The record of id, or null when the id lies beyond the table.
inline VariableRecord* VarRecord(uint32_t id) { return id < gVars.count ? gVars.table[id] : nullptr; }

// Element operators 0..8 on integer elements, 9..17 on double elements; an index
// outside the array leaves everything unchanged.
using VarElementOp = void (*)(uint32_t id, int64_t element, int64_t int_operand, double real_operand);
inline constexpr int kVarOpCount = 18;
extern VarElementOp gVarOpTable[kVarOpCount];
void VarInitAssignOps();

// Creation. 0, or -1 after a report.
int VarAllocScope(int scope);
int VarReinitScope(int scope, uint32_t int_mask, uint32_t real_mask, uint32_t text_mask);
int VarAllocInt(uint32_t id, int64_t value);
int VarAllocFloat(uint32_t id, double value);
int VarAllocString(uint32_t id, const char* text, size_t length);
// The element count of the record's dimensions, or -1 after 101100 / 101110.
int64_t VarElementCount(uint32_t id);
// Frees every variable's elements (tests).
void VarFreeElements(VariableRecord* rec);

// Readers: out of range gives 0, 0.0 or null. Ids below 1000 read the system values.
int64_t VarGetIntElement(uint32_t id, int64_t element);
double VarGetFloatElement(uint32_t id, int64_t element);
const char* VarStringElementPtr(uint32_t id, int64_t element);

// Writers: an element out of range gives -1 silently; a wrong type 101140 (stop).
int VarSetNumberElement(uint32_t id, int64_t element, int64_t value);
int VarSetStringElement(uint32_t id, int64_t element, const char* text);
int VarSetStringElementChecked(uint32_t id, int64_t element, const char* text);
int VarSetStringArrayElement(uint32_t id, int64_t element, const char* text, size_t length);
// Puts length bytes of text and a NUL after the first `at` bytes of an
// element's text, which must hold at least that many: the same element as
// storing those `at` bytes followed by the text, without copying them.
int VarAppendStringElement(uint32_t id, int64_t element, size_t at, const char* text, size_t length);
int VarStoreX87(uint32_t id, int64_t element, double value);

// Upper-cases ASCII letters in place, skipping Shift-JIS trail bytes.
void VarUpperSjis(char* text);

// ---- System variables (ids below 1000) ------------------------------------------------
int64_t VarGetSystemValue(uint32_t id, int64_t element);
void VarGetSystemString(uint32_t id, char* buffer, int64_t element);
// System variables read as doubles.
double VmFetchOperand(uint32_t id, int64_t element);
