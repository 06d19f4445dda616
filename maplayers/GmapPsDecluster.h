#pragma once
// Declustering of a point set by its background probabilities: walking the
// events in order, the running sum of their probabilities keeps an event (its
// probability becomes 1) each time it reaches one more whole unit, and drops
// the others (0). The point-set layer's simulated events and a catalogue's
// earthquakes both carry a `probability`.

template <class Events>
void KeepEventsByProbabilitySum(Events& events) {
  double sum = 0;
  for (auto& e : events) {
    sum += e.probability;
    if (sum >= 1 - 1e-9) {
      sum -= 1;
      e.probability = 1.0f;
    } else {
      e.probability = 0.0f;
    }
  }
}
