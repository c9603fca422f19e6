// The cabinet components the patch flow repacks the patch's cabinet with, made once per
// build: one to list and unpack, one to pack stored.
#pragma once

#include <string>
#include <vector>

#include "archive/tkfw_cab.h"
#include "archive/tkfw_uncab.h"

namespace ziv {

class TPatchPool {
 public:
  TPatchPool();
  TPatchPool(const TPatchPool&) = delete;
  TPatchPool& operator=(const TPatchPool&) = delete;

  TkFwCAB CAB;
  TkFwUNCAB UNCAB;
  // Names the listing found, in cabinet order.
  std::vector<std::string> fileList;
  // Set by an error of either component.
  bool errorFlag = false;
};

// Rebuilds the cabinet at cabinetPath stored, with the same files in the same order,
// through a folder below tempFolder; true unless a component reported an error.
bool RepackPatchCabinet(TPatchPool& pool, const std::string& cabinetPath,
                        const std::string& tempFolder);

}  // namespace ziv
