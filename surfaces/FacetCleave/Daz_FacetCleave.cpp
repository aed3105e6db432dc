/*
 * Splits a linked surface into connected pieces by flood fill and hands them to a linked
 * collection. On each new pass CallChannel compares the stamps of source and collection with those
 * it stored, and stops if neither moved. Otherwise it empties the collection and starts a piece at
 * each face not yet marked, which Fill grows across shared edges. The mark lives in the faces
 * themselves, so it has to be cleared once the pieces are done.
 */
#include "Daz_FacetCleave.h"

#include <vector>

#include "Daz_FacetBag.h"
#include "Daz_Facets.h"
#include "SurfaceLinks.h"

// A single bit, 1 << 2, so masking it in and out leaves a face's other flags as they were.
const guint Daz_FacetCleave::GTS_FACE_PASSED = 4;

Daz_FacetCleave::Daz_FacetCleave() {
  SetChildCreationCount(0);
  SetChildCreateType(SurfaceLink(0, "Surface", "Tessel Surface", Daz_Facets::TypeGuid()), 0);
  SetChildCreateType(SurfaceLink(1, "Collection (out)", "Tessel Collection", Daz_FacetBag::TypeGuid()), 1);
}

void Daz_FacetCleave::DoDependencyInit(R3o_List* list) {
  AddChannelGuidDepend(Daz_Facets::TypeGuid(), list);
  AddChannelGuidDepend(Daz_FacetBag::TypeGuid(), list);
  _service = Daz_GTS::Find(GetEngine());
}

void Daz_FacetCleave::CallChannel() {
  if (!CheckRenderCount()) return;
  auto* collection = LinkedAs<Daz_FacetBag>(this, 1, Daz_FacetBag::TypeGuid());
  if (!collection) {
    _collectionStamp = 0;
    return;
  }
  auto* source = LinkedAs<Daz_Facets>(this, 0, Daz_Facets::TypeGuid());
  GtsSurface* surface = source ? source->GetSurface() : nullptr;
  if (!surface) {
    _surfaceStamp = 0;
    collection->Clear();
    return;
  }
  if (source->GetTimeStamp() == _surfaceStamp && collection->GetTimeStamp() == _collectionStamp) return;
  // Clearing a collection that lends the surface to split (a pick of it on link 0) would
  // destroy the surface before it is walked.
  for (unsigned i = 0; i < collection->GetSize(); ++i)
    if (collection->GetSurface(i) == surface) {
      SurfaceMessage("Tessel Surface Split: the surface to split belongs to the output collection; not split.");
      // Storing the stamps here keeps the message from coming again on every pass until an input
      // changes.
      _surfaceStamp = source->GetTimeStamp();
      _collectionStamp = collection->GetTimeStamp();
      return;
    }
  collection->Clear();
  _service = Daz_GTS::Find(GetEngine());  // also when the one found before was deleted
  if (_service) {
    const std::vector<GtsFace*> faces = gtswalk::Faces(surface);
    for (GtsFace* f : faces) {
      if (GTS_OBJECT(f)->flags & GTS_FACE_PASSED) continue;
      GtsSurface* piece = _service->CreateSurface(GTS_SURFACE_CLASS(GTS_OBJECT(surface)->klass), surface->face_class,
                                                  surface->edge_class, surface->vertex_class);
      Fill(f, surface, piece);
      collection->AddSurface(piece);
    }
    for (GtsFace* f : faces) GTS_OBJECT(f)->flags &= ~GTS_FACE_PASSED;
  }
  // Read after the filling, so that the split's own changes to the collection don't look like new
  // input on the next pass.
  _surfaceStamp = source->GetTimeStamp();
  _collectionStamp = collection->GetTimeStamp();
  SetTimeStamp();
}

void Daz_FacetCleave::Fill(GtsFace* first, GtsSurface* source, GtsSurface* piece) {
  // An explicit work list: the depth does not grow with the number of faces.
  std::vector<GtsFace*> work{first};
  while (!work.empty()) {
    GtsFace* g = work.back();
    work.pop_back();
    // A face can be queued by several neighbours before its turn comes.
    if (GTS_OBJECT(g)->flags & GTS_FACE_PASSED) continue;
    // An incompatible face is neither marked nor crossed, so if first is one, piece stays empty.
    if (!gts_face_is_compatible(g, source)) continue;
    GTS_OBJECT(g)->flags |= GTS_FACE_PASSED;
    _service->AddFaceToSurface(piece, g);
    GSList* neighbours = gts_face_neighbors(g, nullptr);
    for (GSList* n = neighbours; n; n = n->next) work.push_back(GTS_FACE(n->data));
    g_slist_free(neighbours);
  }
}

CHANNEL_PLUGIN_ENTRY(Daz_FacetCleave, "Tessel Surface Split", Daz_FacetCleave::TypeGuid(), Daz_FacetCleave::TypeGuid())
