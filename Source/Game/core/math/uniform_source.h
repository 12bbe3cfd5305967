// A source of uniform draws that a caller hands to code that draws, so that the
// draws come from the generator the caller chose (the battle's seeded one).
#pragma once

class UniformSource {
public:
    virtual ~UniformSource() = default;
    // A value in [0, 1).
    virtual float next01() = 0;
};

// Draws from any generator with a fraction() member in [0, 1).
template <class Generator>
class UniformFrom : public UniformSource {
public:
    explicit UniformFrom(Generator& generator) : generator_(generator) {}
    float next01() override { return generator_.fraction(); }

private:
    Generator& generator_;
};
