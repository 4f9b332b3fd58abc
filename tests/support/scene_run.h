// Runs the options, header and object-input phases (and optionally the end
// of input) on a scene text in memory and keeps the run state, so that a
// test can look at the store, the counts and the settings afterwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"

namespace qvtest {

struct SceneRun {
    qv::StringSink out, err;
    std::string text;
    std::map<std::string, std::string> env;
    std::unique_ptr<qv::RunState> st;
    int status = 0;  // the status of a stop, 0 when the phases ran through

    explicit SceneRun(const std::string& scene, bool end = false, std::vector<std::string> args = {},
                      std::map<std::string, std::string> vars = {})
        : text(scene), env(std::move(vars)) {
        st.reset(new qv::RunState(out, err, [this](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        }));
        st->input.stack.files[0].attach_memory(text.data(), text.size(), "(unnamed)");
        try {
            qv::options_phase(*st, args);
            qv::header_phase(*st);
            qv::input_phase(*st);
            if (end) qv::end_phase(*st);
        } catch (const qv::Stop& s) {
            status = s.status;
        }
    }
    qv::Store& store() { return st->store; }
    const float* det(int n) { return st->store.det(n); }
    const float* sdt(int n) { return st->store.sdt(n); }
};

}  // namespace qvtest
