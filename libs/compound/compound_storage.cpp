/*
 * Reads a whole compound file into a tree of StorageNode values and writes such a tree back,
 * through libgsf's MS-OLE reader and writer. ReadCompoundFile records the root's class id, then
 * ReadChildren walks each storage recursively, copying class ids of storages and the full bytes of
 * streams into memory. WriteCompoundFile mirrors this with WriteChildren, which creates, fills and
 * closes each child before the next. GObject references are dropped by Unref guards, also when an
 * exception leaves the scope, and each failure is raised as std::runtime_error naming the path or
 * entry.
 */
#include "libs/compound/compound_storage.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <stdexcept>

namespace ziv::compound {
namespace {

// Drops one reference when the guard leaves scope; a null object is ignored.
struct Unref {
  gpointer object;
  ~Unref() {
    if (object) g_object_unref(object);
  }
};

// Takes ownership of the error and frees it, returning its message, or the fallback when there is
// no error.
std::string Message(GError* error, const std::string& fallback) {
  std::string text = error ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

void ReadChildren(GsfInfile* storage, StorageNode& node) {
  const int count = gsf_infile_num_children(storage);
  for (int i = 0; i < count; ++i) {
    GsfInput* child = gsf_infile_child_by_index(storage, i);
    if (!child) throw std::runtime_error("an entry of the compound file cannot be read");
    Unref guard{child};
    StorageNode entry;
    const char* name = gsf_infile_name_by_index(storage, i);
    entry.name = name ? name : "";
    // An entry counts as a storage only when it is an infile reporting zero or more children; any
    // other entry is read whole as a stream.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      entry.isStorage = true;
      gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child), entry.classId.data());
      ReadChildren(GSF_INFILE(child), entry);
    } else {
      const gsf_off_t size = gsf_input_size(child);
      // The whole stream is read in one call; a zero-size stream gets empty data and no read is
      // made.
      entry.data.resize(static_cast<std::size_t>(size));
      if (size > 0 && !gsf_input_read(child, static_cast<std::size_t>(size), entry.data.data())) {
        throw std::runtime_error("the stream " + entry.name + " cannot be read");
      }
    }
    // Children keep the order of the library's indices.
    node.children.push_back(std::move(entry));
  }
}

void WriteChildren(GsfOutfile* storage, const StorageNode& node) {
  for (const StorageNode& entry : node.children) {
    // The last argument makes libgsf create a storage rather than a stream.
    GsfOutput* child = gsf_outfile_new_child(storage, entry.name.c_str(), entry.isStorage);
    if (!child) throw std::runtime_error("the entry " + entry.name + " cannot be created");
    Unref guard{child};
    if (entry.isStorage) {
      gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(child), entry.classId.data());
      WriteChildren(GSF_OUTFILE(child), entry);
    } else if (!entry.data.empty() &&
               !gsf_output_write(child, entry.data.size(), entry.data.data())) {
      throw std::runtime_error("the stream " + entry.name + " cannot be written");
    }
    // Each child is closed, so its content is complete, before its guard drops it; a failed close
    // throws.
    if (!gsf_output_close(child))
      throw std::runtime_error("the entry " + entry.name + " cannot be closed");
  }
}

}  // namespace

// Only the first byte varies: kDatabaseClass (0x84) puts 0x84 there, and the other fifteen bytes
// are fixed.
ClassId InstallerClassId(uint8_t kind) {
  return {kind, 0x10, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,
          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
}

// Linear search returning the first child with exactly this name, or null when none matches. The
// pointer stays valid only while children is unchanged.
const StorageNode* StorageNode::Child(const std::string& childName) const {
  for (const StorageNode& child : children) {
    if (child.name == childName) return &child;
  }
  return nullptr;
}

StorageNode ReadCompoundFile(const std::string& path) {
  // libgsf is initialised before any use, on every read and write.
  gsf_init();
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
  if (!input) throw std::runtime_error(path + " cannot be opened: " + Message(error, "?"));
  Unref inputGuard{input};
  GsfInfile* file = gsf_infile_msole_new(input, &error);
  if (!file) throw std::runtime_error(path + " is not a compound file: " + Message(error, "?"));
  Unref fileGuard{file};
  StorageNode root;
  root.isStorage = true;
  gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(file), root.classId.data());
  ReadChildren(GSF_INFILE(file), root);
  return root;
}

void WriteCompoundFile(const std::string& path, const StorageNode& root) {
  gsf_init();
  GError* error = nullptr;
  GsfOutput* output = gsf_output_stdio_new(path.c_str(), &error);
  if (!output) throw std::runtime_error(path + " cannot be created: " + Message(error, "?"));
  Unref outputGuard{output};
  GsfOutfile* file = gsf_outfile_msole_new(output);
  if (!file) throw std::runtime_error(path + " cannot be created");
  Unref fileGuard{file};
  // The root's class id is set before any child is written.
  gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(file), root.classId.data());
  WriteChildren(file, root);
  // Closing the compound file closes the file it writes to as well.
  if (!gsf_output_close(GSF_OUTPUT(file))) throw std::runtime_error(path + " cannot be written");
}

}  // namespace ziv::compound
