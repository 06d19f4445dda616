// Stand-in of Corrivo: reports in "Corrivo.log" of the current folder where
// it was started and which of its inputs are there.
#include <filesystem>
#include <fstream>

int main() {
  std::error_code ec;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  const bool control = std::filesystem::exists(here / "cc_2_dt.inp", ec);
  const bool events = std::filesystem::exists(here / "event.sel", ec);
  std::ofstream log(here / "Corrivo.log");
  log << "Corrivo stand-in: " << here.string() << "\n"
      << "cc_2_dt.inp " << (control ? "found" : "missing") << "\n"
      << "event.sel " << (events ? "found" : "missing") << "\n";
  return control && events ? 0 : 1;
}
