// "Create ODBC DSN": a data source with its attributes, for the machine or the user.
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/odbc_attribute_list.h"
#include "msidb/wrapper_result.h"
#include "project/booleans.h"

namespace ziv {

namespace {

// The error text is passed as the message on every wrapper failure of this command.
constexpr const char* kUnableToCompile = "Unable to compile MSI action create ODBC DSN";
constexpr std::uint32_t kPerMachine = 0;
constexpr std::uint32_t kPerUser = 1;

void CompileCreateOdbcDsn(LineCompilation& line) {
  const std::string name = line.Field(1);
  const std::string driver = line.Field(2);
  // A true field 3 registers the data source for the machine, anything else for the user.
  const std::uint32_t registration = TextToBool(line.Field(3)) ? kPerMachine : kPerUser;
  // The attribute list is parsed from field 4 and stays alive across the wrapper call that reads
  // Get().
  const OdbcAttributeList attributes(line.Field(4));
  CheckWrapperResult(MSIDBWrap_InstallODBCDataSource(&line.Action(), name.c_str(), driver.c_str(),
                                                     registration, attributes.Get()),
                     kUnableToCompile);
}

}  // namespace

// Unlike the file commands, this one carries the abort check flag.
constinit const InstallCommand kCreateOdbcDsnCommand{"Create ODBC DSN", kAbortCheckAfter,
                                                     CompileCreateOdbcDsn};

}  // namespace ziv
