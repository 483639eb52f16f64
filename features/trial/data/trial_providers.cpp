/*
 * Builds the trial API from the app's API source and id store, and fetches the trial status
 * through it.
 */
#include "features/trial/data/trial_providers.h"

#include "core/providers/core_providers.h"
#include "features/common/data/api_calls_provider.h"

namespace zm::trial {

const Provider<TrialApi> trialApiProvider{[](Ref& ref) {
                                              // The id store is looked up when an id is asked for,
                                              // not when this object is built, so the inner lambda
                                              // keeps its own copy of ref.
                                              return std::make_shared<TrialApi>(
                                                  data::apiSourceOf(ref),
                                                  [ref] { return ref.read(durableIdStoreProvider); });
                                          },
                                          {.name = "trialApiProvider"}};

const AsyncProvider<TrialStatus> trialStatusProvider{[](Ref& ref) -> Task<TrialStatus> {
                                                         // The shared pointer keeps the API object alive
                                                         // while its request is pending.
                                                         const auto api = ref.watch(trialApiProvider);
                                                         co_return co_await api->status();
                                                     },
                                                     {.autoDispose = true, .name = "trialStatusProvider"}};

} // namespace zm::trial
