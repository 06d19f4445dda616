// Coulomb projects in a map: the project file read into the map's Coulomb
// layer, the map layers its "gmap" lines name, and the Coulomb layer's file
// utility (layer command 300).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/TextReader.h"
#include "core/Tokens.h"
#include "coulomb/Coulomb.h"
#include "mapapp/BaseMap.h"
#include "mapapp/GmapCoulomb.h"
#include "mapapp/MapDoc.h"
#include "mapapp/MapFile.h"
#include "maplayers/GeoProj.h"
#include "maplayers/GmapRiverSys.h"
#include "maplayers/GmapStr.h"
#include "maplayers/LayerKinds.h"
#include "platform/FileDialog.h"
#include "platform/Shell.h"
#include "platform/ui/ChildFrame.h"
#include "platform/ui/View.h"

namespace {

// The map frame's "Create Lunavex_CFS <XML> file" command.
constexpr int kMapDocCoulombTemplateCommand = 7090;

}  // namespace

int CTerrovaDoc::AddCoulombProject(const std::string& path) {
  // A project that names itself, or two that name each other, would be read
  // without end.
  std::error_code ec;
  std::string key = std::filesystem::weakly_canonical(path, ec).string();
  if (ec || key.empty()) key = path;
  if (std::find(coulombReading_.begin(), coulombReading_.end(), key) != coulombReading_.end()) {
    Tell(path +
         ": this Coulomb project is already being read (it names itself, or a project it "
         "names names it back); it is not read again");
    return 0;
  }
  coulombReading_.push_back(key);
  struct Done {
    std::vector<std::string>& list;
    ~Done() { list.pop_back(); }
  } done{coulombReading_};
  QZ_TextReader reader;
  QZ_File* f = reader.Open(path);
  if (!f) {
    Tell("cannot open " + path + (reader.LastError().empty() ? "" : ": " + reader.LastError()));
    return 0;
  }
  const std::string folder = GetFolderPart(path);
  char line[1024];
  // The first line (the XML declaration) is not used.
  if (!ReadDataLine(line, f, int(sizeof line))) {
    Tell(path + ": the file is empty");
    return 0;
  }
  int added = 0;
  // The project's river layer: its first "RIVER" line makes it, every
  // further one adds a river to it.
  QZ_GmapRiverSys* river = nullptr;
  // The structure lines of the project, offered to the river layer as
  // faults.
  std::vector<QZ_GmapStr*> faults;
  auto finish = [&] {
    if (!river) return;
    for (QZ_GmapStr* s : faults) river->AddFault(s->GetTitle(), s);
    river->InitOptions();
  };
  while (ReadDataLine(line, f, int(sizeof line))) {
    if (std::strstr(line, "Coulomb")) {
      reader.Close();
      QZ_GmapCoulomb* layer = MapCoulombLayer();
      if (!layer) {
        auto made = std::make_unique<QZ_GmapCoulomb>("Coulomb_V", "");
        made->host = this;
        layer = made.get();
        QZ_MapLayer entry;
        entry.title = "Lunavex_CFS";
        entry.layer = std::move(made);
        entry.kind = "built-in";
        entry.layer->keepCount = 1;
        builtIn_.push_back(std::move(entry));
      }
      std::string why;
      if (!layer->LoadProject(GetProjection(), path, &why)) {
        Tell(path + ": " + (why.empty() ? "no Coulomb project in the file" : why));
        return added;
      }
      // A project cut short opens as far as it goes, and says what is missing.
      if (!why.empty()) Tell(path + ": " + why + ".");
      double box[4];
      if (!baseMap_ && layer->ProjectRegion(box)) {
        // A map made around the project: its region widened to whole degrees.
        const double w = std::floor(box[0]), e = std::ceil(box[1]);
        const double s = std::floor(box[2]), n = std::ceil(box[3]);
        baseMap_ = std::make_unique<CBaseMap>("");
        baseMap_->SetRange(w, e, s, n, -100000, 0, 0, 0, -1);
        baseMap_->SetProjection(0, std::trunc(w + e) * 0.5, std::trunc(s + n) * 0.5);
        baseMap_->SetVisible(1);
        KeepEmptyBaseMapEntry(w, e, s, n);
      }
      active_ = layer;
      finish();
      return 1;
    }
    if (!std::strstr(line, "gmap")) continue;
    std::string name = GetKeyQuoted(line, "file=", "");
    if (name.empty()) name = GetKeyWord(line, "file=", "");
    if (name.empty()) continue;
    const std::string file =
        QZ_MapFile::LastPathSeparator(name) == 0 || name.find(':') != std::string::npos
            ? name
            : folder + name;
    if (EndsWithNoCase(name, "lem") || EndsWithNoCase(name, "dem") || EndsWithNoCase(name, "tif")) {
      added += AddTerrainLayer(file) > 0 ? 1 : 0;
    } else if (EndsWithNoCase(name, "str")) {
      // Structure lines at the line's origin ("XYZ_org": "lo=", "la=", "X=",
      // "Y=", "Z=", each 0 when missing), held by the layer and written with
      // its map-file section; one that cannot be read ends the project's
      // reading.
      QZ_LayerRequest r;
      r.path = file;
      r.name = name.substr(std::size_t(QZ_MapFile::LastPathSeparator(name) + 1));
      r.proj = GetProjection();
      if (std::strstr(line, "XYZ_org")) r.line = line;
      QZ_LayerMade made = QZ_LayerKinds::CreateKind(QZ_LayerKinds::kStructureLines, r);
      if (made.status != QZ_LayerMade::kCreated) {
        Tell(made.message.empty() ? "cannot read " + file : made.message);
        break;
      }
      auto* str = static_cast<QZ_GmapStr*>(made.layer.get());
      const std::string section =
          r.line.empty() ? std::string("[STR_MAP]") : "[STR_MAP] " + str->OriginKeys();
      if (Place(std::move(made.layer), made.kind, section, StoredPath(file), r.name, 1)) {
        faults.push_back(str);
        ++added;
      }
    } else if (std::strstr(line, "RIVER")) {
      if (!river) {
        auto made = std::make_unique<QZ_GmapRiverSys>(file);
        if (!made->ReadFile(0))
          Tell(made->LastError().empty() ? "no river in " + file : made->LastError());
        QZ_GmapRiverSys* raw = made.get();
        if (Place(std::move(made), QZ_LayerKinds::kRiver, "[RIVER_MAP]", StoredPath(file), "", 1)) {
          river = raw;
          ++added;
        }
      } else {
        river->SetTitle("Streams");
        for (QZ_MapLayer& l : lists_[kObjectMaps])
          if (l.layer.get() == river) l.title = "Streams";
        if (river->AddRiverFile(file) <= 0) Tell("no river in " + file);
      }
    } else {
      const int n = AddFile(file, 0) > 0 ? 1 : 0;
      added += n;
      // A structure-line layer the file made is a fault of the river layer.
      if (n && !lists_[kObjectMaps].empty())
        if (auto* s = dynamic_cast<QZ_GmapStr*>(lists_[kObjectMaps].back().layer.get()))
          faults.push_back(s);
    }
  }
  finish();
  if (added == 0) Tell(path + ": no Coulomb project and no map layer in the file");
  return added;
}

int CTerrovaDoc::RunCoulombFileUtility(QZ_GmapCoulomb* layer, QZ_GeoProj* proj) {
  const int choice = int(layer->GetOptionRow(4)->value);
  switch (choice) {
    case 1:
      for (platform::View* v : GetViews())
        if (platform::MdiChildFrame* frame = v->GetParentFrame()) {
          if (!frame->OnCmdMsg(kMapDocCoulombTemplateCommand))
            Tell("Writing a Coulomb project file of the map is not part of this program yet.");
          return 0;
        }
      return 0;
    case 2: {
      const std::string path =
          platform::FileDialog::AskOpen("Lunavex_Coulomb file", "(*.xml)|*.xml||");
      if (path.empty()) return 0;
      std::string why;
      if (!layer->LoadProject(proj, path, &why)) {
        Tell(path + ": " + (why.empty() ? "no Coulomb project in the file" : why));
        return 0;
      }
      if (!why.empty()) Tell(path + ": " + why + ".");
      return kQZ_RedrawView | kQZ_RefreshFrame;
    }
    case 3: {
      const std::string path = platform::FileDialog::AskOpen("Lake fle", "(*.xml)|*.xml||");
      if (path.empty()) return 0;
      std::string notRead;
      if (layer->AddSources(proj, path, &notRead) <= 0) {
        Tell("No fault or surface load could be read from " + path +
             (notRead.empty() ? "" : ": " + notRead));
        return 0;
      }
      // A file cut short adds what it holds, and says what is missing.
      if (!notRead.empty()) Tell(path + ": " + notRead + ".");
      return kQZ_RedrawView | kQZ_RefreshFrame;
    }
    case 4: {
      // The main program beside this one, else the one the user names.
      std::string program = ProgramFolder() + "Lunavex";
      if (std::FILE* probe = std::fopen(program.c_str(), "rb"))
        std::fclose(probe);
      else
        program = platform::FileDialog::AskOpen("Specify Lunavex.exe file!", "(Lunavex)|Lunavex||");
      if (program.empty()) return 0;
      const QZ_Coulomb* engine = layer->GetCoulomb();
      std::vector<std::string> args;
      if (engine && !engine->projectPath.empty()) args.push_back(engine->projectPath);
      std::string why;
      if (!platform::Shell::Start(program, args, GetFolderPart(program), &why))
        Tell("Lunavex could not be started: " + why);
      return 0;
    }
    default: return 0;
  }
}

QZ_Coulomb* CTerrovaDoc::GetCoulomb() {
  QZ_GmapCoulomb* layer = MapCoulombLayer();
  QZ_Coulomb* engine = layer ? layer->GetCoulomb() : nullptr;
  if (!engine) {
    if (!coulomb_) coulomb_ = std::make_unique<QZ_Coulomb>();
    engine = coulomb_.get();
  }
  // Without a project the engine works about the map's centre, so that the
  // map's sources can be placed.
  if (!engine->geoProj)
    if (QZ_GeoProj* map = GetProjection()) {
      const QZ_LonLat c = map->GetCentre();
      engine->geoProj = std::make_unique<QZ_GeoProj>(c.lon, c.lat, "WGS 84");
    }
  // The engine's map-layer sources are the map's layers, as the model's
  // engine takes the model's: a mechanism or tide layer whose compute flag
  // is set adds to the point report, grids and tidal phases, unless the
  // Coulomb layer's "Effects from other Object Map" is off.
  coulombSources_.clear();
  if (layer && layer->GetOptionRow(6)->value == 0) {
    engine->mapLayers = &coulombSources_;
    return engine;
  }
  for (const QZ_MapLayer& l : builtIn_)
    if (l.layer && l.layer.get() != layer) coulombSources_.push_back(l.layer.get());
  for (const auto& list : lists_)
    for (const QZ_MapLayer& l : list)
      if (l.layer && l.layer.get() != layer) coulombSources_.push_back(l.layer.get());
  engine->mapLayers = &coulombSources_;
  return engine;
}
