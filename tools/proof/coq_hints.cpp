#include "coq_hints.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// The tactics, written once into the section.
//
// Gappa writes a constant as Float1 n (the integer n) or float2R (Float2 m e)
// (m 2^e); constants_as_rationals turns them into the rational numbers ring,
// field and lra compute with. A rounding is an application these take as an
// unknown, the same term wherever it occurs.
//
// hint_identity: the hint is an identity of polynomials (ring), or of
// fractions whose divisors are nonzero (field). A side condition of field,
// P <> 0, is a nonzero hypothesis B <> 0 with P = B up to linear arithmetic
// (nonzero_linear), or, for a B that divides, the numerator P of B = P / Q:
// then P = 0 gives B = 0, by lra on the two polynomials field writes for P.
//
// nonzero_from_range: B <> 0 from a range of B, BND B [a, b], that excludes
// 0: with B = 0 the range says a <= 0 <= b.
const char* const tactics = R"(Ltac constants_as_rationals :=
  unfold float2R, Float1, Defs.F2R; cbn [Defs.Fnum Defs.Fexp Fnum Fexp];
  unfold Raux.bpow; cbn [Zaux.radix_val radix2]; cbv [Z.pow_pos Pos.iter Z.mul Pos.mul].
Ltac nonzero_linear :=
  first
    [ assumption
    | match goal with
      | H : ?B <> 0%R |- _ =>
          lazymatch B with context [(_ / _)%R] => fail | _ => idtac end;
          let Hz := fresh in
          intro Hz; apply H; constants_as_rationals; lra
      end ].
Ltac nonzero_side_condition :=
  first
    [ nonzero_linear
    | match goal with
      | H : ?B <> 0%R |- _ =>
          lazymatch B with context [(_ / _)%R] => idtac end;
          let Hz := fresh in
          intro Hz; apply H; constants_as_rationals; field_simplify;
          [ lazymatch goal with
            | |- (_ / _ = 0)%R => unfold Rdiv; apply Rmult_eq_0_compat_r
            | |- _ => idtac
            end;
            lra
          | repeat split; nonzero_linear .. ]
      end ].
Ltac hint_identity :=
  constants_as_rationals;
  (solve [ unfold Rdiv; ring | field; repeat split; nonzero_side_condition ]
   || fail "this hint is not an identity of real numbers, under the nonzero hypotheses").
Ltac nonzero_from_range :=
  match goal with
  | R : BND ?B ?i |- ?B <> 0%R =>
      let Hz := fresh in
      intro Hz; rewrite Hz in R; unfold BND in R; revert R;
      let a := eval cbv in (lower i) in change (lower i) with a;
      let b := eval cbv in (upper i) in change (upper i) with b;
      constants_as_rationals; intro; lra
  end.
)";

// What a notation of Gappa's output stands for: an operation on two named
// operands ((A op B)%R, op one of + - * /), a negation ((- A)%R), or anything
// else (a constant, a rounding, a proposition), taken whole.
struct Term {
    char operation = 0;  // '+', '-', '*', '/', 'n' for a negation, 0 for a whole term
    std::string left, right;
    std::string text;  // the notation's Coq text
};

using Terms = std::map<std::string, Term>;

Term read_term(const std::string& text) {
    static const std::regex binary(R"(^\((\S+) ([-+*/]) (\S+)\)%R$)");
    static const std::regex negation(R"(^\(- (\S+)\)%R$)");
    std::smatch match;
    if (std::regex_match(text, match, binary)) return {match[2].str()[0], match[1], match[3], text};
    if (std::regex_match(text, match, negation)) return {'n', match[1], "", text};
    return {0, "", "", text};
}

// The divisors of a term, outside roundings and constants, in the order met.
void collect_divisors(const Terms& terms, const std::string& name, std::vector<std::string>& divisors) {
    const auto term = terms.find(name);
    if (term == terms.end() || term->second.operation == 0) return;
    collect_divisors(terms, term->second.left, divisors);
    if (term->second.operation == 'n') return;
    collect_divisors(terms, term->second.right, divisors);
    if (term->second.operation == '/' &&
        std::find(divisors.begin(), divisors.end(), term->second.right) == divisors.end())
        divisors.push_back(term->second.right);
}

// Whether a lemma's proof rests, through the lemmas it cites, on a hint that
// divides (and so on a nonzero hypothesis).
bool rests_on_division(const std::map<std::string, std::set<std::string>>& citations,
                       const std::set<std::string>& dividing_hints, const std::string& lemma,
                       std::map<std::string, bool>& known) {
    if (dividing_hints.count(lemma)) return true;
    const auto found = known.find(lemma);
    if (found != known.end()) return found->second;
    known[lemma] = false;  // until its citations are walked
    const auto cited = citations.find(lemma);
    bool rests = false;
    if (cited != citations.end())
        for (const std::string& other : cited->second)
            rests = rests || rests_on_division(citations, dividing_hints, other, known);
    return known[lemma] = rests;
}

// A term as Coq text valid where only the notations in `defined` are:
// every other notation replaced by what it stands for.
std::string expanded(const Terms& terms, const std::set<std::string>& defined, const std::string& name) {
    const auto term = terms.find(name);
    if (term == terms.end() || defined.count(name)) return name;
    static const std::regex identifier(R"([A-Za-z_][A-Za-z_0-9']*)");
    const std::string& text = term->second.text;
    std::string result = "(";
    std::size_t done = 0;
    for (std::sregex_iterator at(text.begin(), text.end(), identifier), end; at != end; ++at) {
        const auto start = static_cast<std::size_t>(at->position());
        result += text.substr(done, start - done) + expanded(terms, defined, at->str());
        done = start + static_cast<std::size_t>(at->length());
    }
    return result + text.substr(done) + ")";
}

// A term in the script's terms: Gappa's names without their underscore,
// roundings as rnd(...), as few parentheses as the operations need.
int precedence(char operation) { return operation == '+' || operation == '-' ? 1 : operation == 0 ? 3 : 2; }

std::string rendered(const Terms& terms, const std::string& name) {
    if (name[0] == '_') return name.substr(1);  // a variable or a named value
    const auto term = terms.find(name);
    if (term == terms.end()) return name;
    const Term& t = term->second;
    if (t.operation == 0) {
        static const std::regex rounding(R"(^\(rounding_\S+ .*\) (\S+)$)");
        static const std::regex integer(R"(^Float1 \(?(-?[0-9]+)\)?$)");
        std::smatch match;
        if (std::regex_match(t.text, match, rounding)) return "rnd(" + rendered(terms, match[1]) + ")";
        if (std::regex_match(t.text, match, integer)) return match[1];
        return t.text;
    }
    auto operand = [&](const std::string& operand_name, bool right) {
        const auto found = terms.find(operand_name);
        const char inner = found == terms.end() || operand_name[0] == '_' ? 0 : found->second.operation;
        const bool bracket =
            inner != 0 &&
            (precedence(inner) < precedence(t.operation) ||
             (right && precedence(inner) == precedence(t.operation) && (t.operation == '-' || t.operation == '/')));
        const std::string text = rendered(terms, operand_name);
        return bracket ? "(" + text + ")" : text;
    };
    if (t.operation == 'n') return "-" + operand(t.left, true);
    return operand(t.left, false) + " " + t.operation + " " + operand(t.right, true);
}

const std::string gappa_library = "Require Import Gappa.Gappa_library.";
const std::string gappa_section = "Section Generated_by_Gappa.";
const std::string gappa_section_end = "End Generated_by_Gappa.";
const std::regex hint(R"(^Hypothesis (a[0-9]+) : (\S+) = (\S+)\.$)");

// What the rewriting needs of Gappa's output.
struct GappaProof {
    std::vector<std::string> lines;
    Terms terms;
    std::set<std::string> before_hints;  // the notations defined before the first hint
    std::vector<std::string> divisors;   // of the hints, in the order met
    std::set<std::string> dividing_hints;
    std::map<std::string, std::set<std::string>> citations;        // lemma -> the lemmas and hints its proof cites
    std::map<std::string, std::vector<std::string>> range_lemmas;  // B -> lemmas s1 -> BND B i, i excluding 0
    std::string failure;
};

GappaProof read_gappa_proof(const std::string& text) {
    static const std::regex notation(R"(^Notation (\S+) := \((.*?)\)\.(?: \(\*.*\*\))?$)");
    static const std::regex bound(R"(^Definition (f[0-9]+) := Float2 \((-?[0-9]+)\) \(-?[0-9]+\)\.$)");
    static const std::regex interval(R"(^Definition (i[0-9]+) := makepairF (f[0-9]+) (f[0-9]+)\.$)");
    static const std::regex lemma(R"(^Lemma ([a-z][0-9]+) : (.*)$)");
    static const std::regex final_lemma_range(R"(^s1 -> (p[0-9]+)\b.*)");
    static const std::regex range(R"(^BND (\S+) (\S+)$)");
    static const std::regex citation(R"(\b[abtl][0-9]+\b)");
    GappaProof proof;
    std::map<std::string, int> bound_sign;      // f -> the sign of the bound
    std::map<std::string, bool> excludes_zero;  // i -> whether the interval excludes 0
    std::string current_lemma;
    bool hint_seen = false, library = false, section = false;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        proof.lines.push_back(line);
        std::smatch match;
        if (std::regex_match(line, match, notation)) {
            proof.terms[match[1]] = read_term(match[2]);
            if (!hint_seen) proof.before_hints.insert(match[1]);
        } else if (std::regex_match(line, match, hint)) {
            hint_seen = true;
            std::vector<std::string> own;
            collect_divisors(proof.terms, match[2], own);
            collect_divisors(proof.terms, match[3], own);
            if (!own.empty()) proof.dividing_hints.insert(match[1]);
            for (const std::string& divisor : own)
                if (std::find(proof.divisors.begin(), proof.divisors.end(), divisor) == proof.divisors.end())
                    proof.divisors.push_back(divisor);
        } else if (line.rfind("Hypothesis ", 0) == 0) {
            proof.failure = "a hypothesis of Gappa's Coq output not read as a hint: " + line;
        } else if (std::regex_match(line, match, bound)) {
            bound_sign[match[1]] = match[2].str()[0] == '-' ? -1 : match[2] == "0" ? 0 : 1;
        } else if (std::regex_match(line, match, interval)) {
            excludes_zero[match[1]] = bound_sign[match[2]] > 0 || bound_sign[match[3]] < 0;
        } else if (std::regex_match(line, match, lemma)) {
            current_lemma = match[1];
            const std::string statement = match[2];
            std::smatch proposition, bounded;
            if (std::regex_match(statement, proposition, final_lemma_range) && proof.terms.count(proposition[1]) &&
                std::regex_match(proof.terms[proposition[1]].text, bounded, range) && excludes_zero[bounded[2]])
                proof.range_lemmas[bounded[1]].push_back(current_lemma);
        } else if (!current_lemma.empty()) {
            for (std::sregex_iterator at(line.begin(), line.end(), citation), end; at != end; ++at)
                proof.citations[current_lemma].insert(at->str());
            if (line == "Qed.") current_lemma.clear();
        }
        library = library || line == gappa_library;
        section = section || line == gappa_section;
    }
    if (proof.failure.empty() && (!library || !section))
        proof.failure = "Gappa's Coq output has not the expected preamble";
    return proof;
}

}  // namespace

HintsProved with_hints_proved(const std::string& gappa_coq_output) {
    const GappaProof gappa = read_gappa_proof(gappa_coq_output);
    HintsProved result;
    if (!gappa.failure.empty()) {
        result.failure = gappa.failure;
        return result;
    }

    // The nonzero hypotheses, all before the first hint. A divisor for which
    // Gappa's proof derives a range excluding 0 from the final lemma's
    // hypotheses (a lemma s1 -> BND B i), resting on no hint that divides, is
    // shown nonzero by it: its hypothesis sits in a section of its own, which
    // the lemma "proven" closes. The others are assumed.
    std::map<std::string, bool> known;
    std::ostringstream assumed, shown, ranges;
    for (const std::string& divisor : gappa.divisors) {
        const auto candidates = gappa.range_lemmas.find(divisor);
        std::string range_proof;
        if (candidates != gappa.range_lemmas.end())
            for (const std::string& lemma : candidates->second)
                if (range_proof.empty() && !rests_on_division(gappa.citations, gappa.dividing_hints, lemma, known))
                    range_proof = lemma;
        const std::string name =
            "nonzero_" + std::to_string(result.assumed_nonzero.size() + result.shown_nonzero.size() + 1);
        const std::string shown_as = rendered(gappa.terms, divisor);
        (range_proof.empty() ? result.assumed_nonzero : result.shown_nonzero).push_back(shown_as);
        (range_proof.empty() ? assumed : shown)
            << "Hypothesis " << name << " : (" << expanded(gappa.terms, gappa.before_hints, divisor) << " <> 0)%R.  (* "
            << shown_as << " *)\n";
        if (!range_proof.empty()) ranges << " pose proof (" << range_proof << " h0).\n";
    }
    const bool closing = !result.shown_nonzero.empty();

    std::ostringstream proof;
    bool hints = false;
    for (const std::string& line : gappa.lines) {
        std::smatch match;
        // Gappa's library imported last, so that its names (neg, ...) are the ones its proof means.
        if (line == gappa_library) proof << "From Coq Require Import Reals Lra.\n";
        if (line == gappa_section_end && closing)
            proof << "End Side_conditions.\n"
                     "Lemma proven : s1 -> False.\n"
                     "Proof.\n intros h0.\n"
                  << ranges.str() << " apply l1; (exact h0 || nonzero_from_range).\nQed.\n";
        if (std::regex_match(line, match, hint)) {
            if (!hints) proof << assumed.str() << (closing ? "Section Side_conditions.\n" : "") << shown.str();
            hints = true;
            proof << "(* " << rendered(gappa.terms, match[2]) << " = " << rendered(gappa.terms, match[3]) << " *)\n"
                  << "Lemma " << match[1] << " : " << match[2] << " = " << match[3]
                  << ".\nProof. hint_identity. Qed.\n";
            continue;
        }
        proof << line << "\n";
        if (line == gappa_section) proof << tactics;
    }
    result.proof = proof.str();
    return result;
}
